#include "forwarder/journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_disk.h"

namespace mailpal {
namespace {

constexpr FileTime kBase{1700000000, 5};
constexpr FileTime kOtherBase{1700000600, 0};
const MessageIdentity kFirst{41, FileTime{1700000100, 123456789}, 2048};
const MessageIdentity kSecond{-7, FileTime{1700000200, 0}, 190};

TEST(JournalReplay, RecordsCountForTheirOwnRunTimestampOnly) {
  const std::string one = "B 1700000000 5\nF 41 1700000100 123456789 2048\n";
  const std::string two = one + "B 1700000600 0\nF -7 1700000200 0 190\n";
  struct Case {
    const char* what;
    std::string text;
    FileTime base;
    std::vector<MessageIdentity> forwarded;
    bool rescan_owed;
    bool ends_open;
  };
  const Case cases[] = {
      {"empty", "", kBase, {}, false, false},
      {"a copy in force", one, kBase, {kFirst}, true, false},
      {"the timestamp renewed since", one, kOtherBase, {}, true, false},
      {"the rescan made", one + "D\n", kBase, {kFirst}, false, false},
      {"a copy after the rescan",
       one + "D\nF -7 1700000200 0 190\n",
       kBase,
       {kFirst, kSecond},
       true,
       false},
      {"two sections, the first in force", two, kBase, {kFirst}, true, false},
      {"two sections, the second in force", two, kOtherBase, {kSecond}, true, false},
      {"a section of the same time again",
       two + "B 1700000000 5\nF 9 1 0 5\n",
       kBase,
       {kFirst, MessageIdentity{9, FileTime{1, 0}, 5}},
       true,
       false},
      {"a record cut by a kill", one + "F 42 1700000100 1", kBase, {kFirst}, true, true},
      {"a section cut by a kill", "B 1700000000", kBase, {}, false, true},
      {"records not understood",
       "B 1700000000 5\nF 41 x 1 2\nF 41\nF 41 1 2 3 4\nD \nQ\n\n",
       kBase,
       {},
       false,
       false},
      {"a copy before any section", "F 41 1700000100 123456789 2048\n", kBase, {}, true, false},
      {"a number beyond 32 bits", "B 1700000000 5\nF 4294967337 1 0 5\n", kBase, {}, false, false},
  };
  for (const Case& c : cases) {
    JournalReplay r = replay_journal(c.text, c.base);
    EXPECT_EQ(r.forwarded.size(), c.forwarded.size()) << c.what;
    for (const MessageIdentity& m : c.forwarded) EXPECT_EQ(r.forwarded.count(m), 1u) << c.what;
    EXPECT_EQ(r.rescan_owed, c.rescan_owed) << c.what;
    EXPECT_EQ(r.ends_open, c.ends_open) << c.what;
  }
}

TEST(JournalReplay, AnyOfTheThreeMakesAnotherMessage) {
  JournalReplay r = replay_journal("B 1700000000 5\nF 41 1700000100 123456789 2048\n", kBase);
  for (MessageIdentity m : {MessageIdentity{42, kFirst.time, kFirst.size},
                            MessageIdentity{41, FileTime{1700000100, 123456788}, 2048},
                            MessageIdentity{41, kFirst.time, 2049}}) {
    EXPECT_EQ(r.forwarded.count(m), 0u) << m.number << " " << m.time.nsec << " " << m.size;
  }
}

class JournalTest : public ::testing::Test {
 protected:
  FakeDisk disk;
  const std::string path = "C:\\NETMAIL\\.MAILPAL.JNL";
  void SetUp() override { disk.add_folder("C:\\NETMAIL"); }
  std::string text() { return disk.read_file(path).value_or("<none>"); }
};

TEST_F(JournalTest, CopiesAreAppendedInTheSectionOfTheirTimestampAndReadBackByTheNextRun) {
  Journal journal(disk, path);
  ASSERT_TRUE(journal.open().ok());
  EXPECT_EQ(text(), "");
  ASSERT_TRUE(journal.load(kBase).ok());
  ASSERT_TRUE(journal.note_copy(kBase, kFirst).ok());
  ASSERT_TRUE(journal.note_copy(kBase, kSecond).ok());
  EXPECT_EQ(text(), "B 1700000000 5\nF 41 1700000100 123456789 2048\nF -7 1700000200 0 190\n");

  Journal next(disk, path);
  ASSERT_TRUE(next.open().ok());
  ASSERT_TRUE(next.load(kBase).ok());
  EXPECT_TRUE(next.forwarded(kFirst));
  EXPECT_TRUE(next.forwarded(kSecond));
  EXPECT_TRUE(next.rescan_owed());
  ASSERT_TRUE(next.note_rescan_made().ok());
  EXPECT_FALSE(next.rescan_owed());
  // A run under a renewed timestamp opens a section of its own.
  ASSERT_TRUE(next.note_copy(kOtherBase, kFirst).ok());
  EXPECT_TRUE(text().ends_with("D\nB 1700000600 0\nF 41 1700000100 123456789 2048\n"));
}

TEST_F(JournalTest, ARecordAfterOneCutByAKillStandsOnALineOfItsOwn) {
  disk.add_file(path, "B 1700000000 5\nF 41 17000");
  Journal journal(disk, path);
  ASSERT_TRUE(journal.open().ok());
  ASSERT_TRUE(journal.load(kBase).ok());
  EXPECT_FALSE(journal.forwarded(kFirst));
  ASSERT_TRUE(journal.note_copy(kBase, kSecond).ok());
  Journal next(disk, path);
  ASSERT_TRUE(next.load(kBase).ok());
  EXPECT_TRUE(next.forwarded(kSecond));
  EXPECT_EQ(next.replay().forwarded.size(), 1u);
}

TEST_F(JournalTest, EmptyingKeepsTheOpenFileForFurtherRecords) {
  Journal journal(disk, path);
  ASSERT_TRUE(journal.open().ok());
  ASSERT_TRUE(journal.load(kBase).ok());
  ASSERT_TRUE(journal.note_copy(kBase, kFirst).ok());
  ASSERT_TRUE(journal.empty().ok());
  EXPECT_EQ(text(), "");
  EXPECT_FALSE(journal.rescan_owed());
  ASSERT_TRUE(journal.note_copy(kOtherBase, kSecond).ok());
  EXPECT_EQ(text(), "B 1700000600 0\nF -7 1700000200 0 190\n");
}

TEST_F(JournalTest, ASectionCarriesTheCopiesARenewedTimestampStillNeeds) {
  Journal journal(disk, path);
  ASSERT_TRUE(journal.open().ok());
  ASSERT_TRUE(journal.load(kBase).ok());
  ASSERT_TRUE(journal.note_copy(kBase, kFirst).ok());
  ASSERT_TRUE(journal.note_section(kOtherBase, {kSecond}).ok());
  Journal next(disk, path);
  ASSERT_TRUE(next.load(kOtherBase).ok());
  EXPECT_FALSE(next.forwarded(kFirst));
  EXPECT_TRUE(next.forwarded(kSecond));
}

TEST_F(JournalTest, AJournalThatCannotBeCreatedIsAnError) {
  disk.set_read_only("C:\\NETMAIL");
  Journal journal(disk, path);
  EXPECT_FALSE(journal.open().ok());
}

}  // namespace
}  // namespace mailpal
