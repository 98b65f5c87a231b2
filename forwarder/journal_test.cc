#include "forwarder/journal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_disk.h"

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
    JournalReplay r = replay_journal(c.text, c.base, "b-now");
    EXPECT_EQ(r.forwarded.size(), c.forwarded.size()) << c.what;
    for (const MessageIdentity& m : c.forwarded) EXPECT_EQ(r.forwarded.count(m), 1u) << c.what;
    EXPECT_EQ(r.rescan_owed, c.rescan_owed) << c.what;
    EXPECT_EQ(r.ends_open, c.ends_open) << c.what;
  }
}

TEST(JournalReplay, AnyOfTheThreeMakesAnotherMessage) {
  JournalReplay r =
      replay_journal("B 1700000000 5\nF 41 1700000100 123456789 2048\n", kBase, "b-now");
  for (MessageIdentity m : {MessageIdentity{42, kFirst.time, kFirst.size},
                            MessageIdentity{41, FileTime{1700000100, 123456788}, 2048},
                            MessageIdentity{41, kFirst.time, 2049}}) {
    EXPECT_EQ(r.forwarded.count(m), 0u) << m.number << " " << m.time.nsec << " " << m.size;
  }
}

// A record written under a known boot counts under that boot, or once a seal written under
// the same boot follows it: after a restart of the system an unsealed one may name a copy that
// never reached the disk. Lines without a boot (a journal from before boots were recorded, or
// a host that cannot tell, whose copies were flushed one by one) count as they always did.
TEST(JournalReplay, ARecordOfAnotherBootCountsOnlyWhenASealOfItsBootFollows) {
  const std::string b = "B 1700000000 5\n";
  const std::string f1 = "F 41 1700000100 123456789 2048\n";
  const std::string f2 = "F -7 1700000200 0 190\n";
  struct Case {
    const char* what;
    std::string text;
    std::string boot;  // the boot the replaying run is under
    std::vector<MessageIdentity> forwarded;
    bool unsealed;
    std::string last_boot;
  };
  const Case cases[] = {
      {"same boot, unsealed", b + "U one\n" + f1, "one", {kFirst}, true, "one"},
      {"same boot, sealed", b + "U one\n" + f1 + "S\n", "one", {kFirst}, false, "one"},
      {"same boot, a record after the seal",
       b + "U one\n" + f1 + "S\n" + f2,
       "one",
       {kFirst, kSecond},
       true,
       "one"},
      {"another boot, unsealed", b + "U one\n" + f1, "two", {}, false, "one"},
      {"another boot, sealed", b + "U one\n" + f1 + "S\n", "two", {kFirst}, false, "one"},
      {"another boot, a record after the seal",
       b + "U one\n" + f1 + "S\n" + f2,
       "two",
       {kFirst},
       false,
       "one"},
      {"a seal seals only the records of its own boot",
       b + "U one\n" + f1 + "U two\n" + f2 + "S\n",
       "three",
       {kSecond},
       false,
       "two"},
      {"a seal of this boot leaves another boot's records void",
       b + "U one\n" + f1 + "U two\n" + f2 + "S\n",
       "two",
       {kSecond},
       false,
       "two"},
      {"a seal before the records", b + "U one\nS\n" + f1, "two", {}, false, "one"},
      {"old lines", b + f1, "two", {kFirst}, false, ""},
      {"old lines, a seal without a boot", b + f1 + "S\n", "two", {kFirst}, false, ""},
      {"old lines on a host that cannot tell", b + f1, "", {kFirst}, false, ""},
      {"a recorded boot on a host that cannot tell", b + "U one\n" + f1, "", {}, false, "one"},
      {"sealed, on a host that cannot tell",
       b + "U one\n" + f1 + "S\n",
       "",
       {kFirst},
       false,
       "one"},
      {"a boot given up for records flushed one by one",
       b + "U one\n" + f1 + "U\n" + f2,
       "two",
       {kSecond},
       false,
       ""},
      {"the boot carries over into the next section",
       b + "U one\n" + f1 + "B 1700000600 0\n" + b + f2,
       "two",
       {},
       false,
       "one"},
      {"a seal in a later section",
       b + "U one\n" + f1 + "B 1700000600 0\n" + f2 + "S\n",
       "two",
       {kFirst},
       false,
       "one"},
      {"a sealed record of another timestamp",
       "B 1 0\nU one\n" + f1 + "S\n",
       "two",
       {},
       false,
       "one"},
      {"boot records not understood", b + "U one\nU \nU a b\n" + f1, "one", {kFirst}, true, "one"},
      {"a seal not understood", b + "U one\n" + f1 + "S 1\nS \n", "two", {}, false, "one"},
      {"a seal cut by a kill", b + "U one\n" + f1 + "S", "two", {}, false, "one"},
  };
  for (const Case& c : cases) {
    JournalReplay r = replay_journal(c.text, kBase, c.boot);
    EXPECT_EQ(r.forwarded.size(), c.forwarded.size()) << c.what;
    for (const MessageIdentity& m : c.forwarded) EXPECT_EQ(r.forwarded.count(m), 1u) << c.what;
    EXPECT_EQ(r.unsealed, c.unsealed) << c.what;
    EXPECT_EQ(r.last_boot, c.last_boot) << c.what;
    EXPECT_TRUE(r.rescan_owed) << c.what;  // whatever counts, the copies may be there
  }
}

// A P record names a copy being renamed from its temporary name: replayed, it is left for the
// run to decide by that file, within the same rules of section, boot and seal as F; an X of
// its temporary name voids it.
// The copies begun by runs of another boot that no seal of their boot follows are those a power
// cut may have torn under their numbers: the replay gives the earliest time they were begun.
TEST(JournalReplay, CopiesBegunUnderAnotherBootAreTornCandidatesUntilASealOfThatBoot) {
  struct Case {
    const char* what;
    const char* text;
    std::optional<int64_t> from;
  };
  const Case cases[] = {
      {"begun under another boot", "B 10 0\nU one\nC 50 0\nP 1 20 0 9 .~a.$$$\n", 50},
      {"sealed", "B 10 0\nU one\nC 50 0\nP 1 20 0 9 .~a.$$$\nS\n", std::nullopt},
      {"begun under this boot", "B 10 0\nU two\nC 50 0\n", std::nullopt},
      {"where the boot was not known", "B 10 0\nU\nC 50 0\n", std::nullopt},
      {"two boots, one sealed", "U one\nC 50 0\nS\nU three\nC 70 0\n", 70},
      {"two boots, neither sealed", "U one\nC 50 0\nU three\nC 40 0\n", 40},
      {"a broken record", "U one\nC 50\nC x 0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JournalReplay r = replay_journal(c.text, FileTime{10, 0}, "two");
    ASSERT_EQ(r.unsealed_copies_from.has_value(), c.from.has_value());
    if (c.from) {
      EXPECT_EQ(*r.unsealed_copies_from, (FileTime{*c.from, 0}));
    }
  }
}

TEST(JournalReplay, ACopyBeingNamedWaitsForItsTemporaryFileAndAnUndoVoidsIt) {
  const std::string b = "B 1700000000 5\n";
  const std::string p1 = "P 41 1700000100 123456789 2048 .~1-000000002-0.$$$\n";
  const std::string p2 = "P -7 1700000200 0 190 .~3-000000004-1.$$$\n";
  struct Case {
    const char* what;
    std::string text;
    std::string boot;
    std::vector<std::string> naming;  // the temporary names left to decide, in order
  };
  const Case cases[] = {
      {"one being named", b + "U one\n" + p1, "one", {".~1-000000002-0.$$$"}},
      {"two, the first undone",
       b + "U one\n" + p1 + p2 + "X .~1-000000002-0.$$$\n",
       "one",
       {".~3-000000004-1.$$$"}},
      {"an undo of another name", b + "U one\n" + p1 + "X .~9-000000000-0.$$$\n", "one",
       {".~1-000000002-0.$$$"}},
      {"another boot, unsealed", b + "U one\n" + p1, "two", {}},
      {"another boot, sealed", b + "U one\n" + p1 + "S\n", "two", {".~1-000000002-0.$$$"}},
      {"another boot, undone before the seal",
       b + "U one\n" + p1 + "X .~1-000000002-0.$$$\nS\n",
       "two",
       {}},
      {"the timestamp renewed since", "B 1700000600 0\nU one\n" + p1, "one", {}},
      {"no temporary name", b + "U one\nP 41 1700000100 123456789 2048\n", "one", {}},
      {"a record cut by a kill", b + "U one\nP 41 1700000100 123456789 2048 .~1", "one", {}},
  };
  for (const Case& c : cases) {
    JournalReplay r = replay_journal(c.text, kBase, c.boot);
    EXPECT_TRUE(r.forwarded.empty()) << c.what;
    std::vector<std::string> naming;
    for (const auto& n : r.naming) {
      naming.push_back(n.temporary);
      EXPECT_TRUE(n.message == kFirst || n.message == kSecond) << c.what;
    }
    EXPECT_EQ(naming, c.naming) << c.what;
  }
}

class JournalTest : public ::testing::Test {
 protected:
  FakeDisk disk;
  const std::string path = "C:\\NETMAIL\\.MAILPAL.JNL";
  const Journal::FileInFolder in_folder = [](std::string_view name) {
    return "C:\\NETMAIL\\" + std::string(name);
  };
  void SetUp() override { disk.add_folder("C:\\NETMAIL"); }
  std::string text() { return disk.read_file(path).value_or("<none>"); }
};

TEST_F(JournalTest, CopiesAreAppendedInTheSectionOfTheirTimestampAndReadBackByTheNextRun) {
  Journal journal(disk, path, in_folder);
  ASSERT_TRUE(journal.open().ok());
  EXPECT_EQ(text(), "");
  ASSERT_TRUE(journal.load(kBase).ok());
  ASSERT_TRUE(journal.note_copy(kBase, kFirst).ok());
  ASSERT_TRUE(journal.note_copy(kBase, kSecond).ok());
  EXPECT_EQ(text(), "B 1700000000 5\nF 41 1700000100 123456789 2048\nF -7 1700000200 0 190\n");

  Journal next(disk, path, in_folder);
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

// The next run decides a copy being named by its temporary file: gone, the rename was done and
// the message counts; still there, it was not, and the record is voided at once, so that once
// the file is removed no later run takes its absence for a rename and passes the message over.
TEST_F(JournalTest, ACopyBeingNamedCountsOnceItsTemporaryFileIsGoneAndIsVoidedWhileItIsThere) {
  disk.set_boot_id("one");
  disk.add_file("C:\\NETMAIL\\.~3-000000004-1.$$$", "a copy never named");
  const std::string records = "B 1700000000 5\nU one\n"
                              "P 41 1700000100 123456789 2048 .~1-000000002-0.$$$\n"
                              "P -7 1700000200 0 190 .~3-000000004-1.$$$\n";
  disk.add_file(path, records);
  Journal journal(disk, path, in_folder);
  ASSERT_TRUE(journal.open().ok());
  EXPECT_FALSE(journal.temporaries_removable());  // not before the journal is read
  ASSERT_TRUE(journal.load(kBase).ok());
  EXPECT_TRUE(journal.forwarded(kFirst));
  EXPECT_FALSE(journal.forwarded(kSecond));
  EXPECT_TRUE(journal.temporaries_removable());
  EXPECT_EQ(text(), records + "X .~3-000000004-1.$$$\n");

  disk.remove("C:\\NETMAIL\\.~3-000000004-1.$$$");  // the leftover, removed
  Journal next(disk, path, in_folder);
  ASSERT_TRUE(next.load(kBase).ok());
  EXPECT_TRUE(next.forwarded(kFirst));
  EXPECT_FALSE(next.forwarded(kSecond));
}

// An undo that cannot be written leaves the temporary files where they are.
TEST_F(JournalTest, AnUndoThatCannotBeWrittenKeepsTheTemporaryFiles) {
  disk.set_boot_id("one");
  disk.add_file("C:\\NETMAIL\\.~3-000000004-1.$$$", "a copy never named");
  disk.add_file(path, "B 1700000000 5\nU one\nP -7 1700000200 0 190 .~3-000000004-1.$$$\n");
  Journal journal(disk, path, in_folder);
  ASSERT_TRUE(journal.open().ok());
  disk.inject(FakeDisk::Op::kWrite, ENOSPC, 1, path);
  ASSERT_TRUE(journal.load(kBase).ok());
  EXPECT_FALSE(journal.forwarded(kSecond));
  EXPECT_FALSE(journal.temporaries_removable());
}

TEST_F(JournalTest, ARecordAfterOneCutByAKillStandsOnALineOfItsOwn) {
  disk.add_file(path, "B 1700000000 5\nF 41 17000");
  Journal journal(disk, path, in_folder);
  ASSERT_TRUE(journal.open().ok());
  ASSERT_TRUE(journal.load(kBase).ok());
  EXPECT_FALSE(journal.forwarded(kFirst));
  ASSERT_TRUE(journal.note_copy(kBase, kSecond).ok());
  Journal next(disk, path, in_folder);
  ASSERT_TRUE(next.load(kBase).ok());
  EXPECT_TRUE(next.forwarded(kSecond));
  EXPECT_EQ(next.replay().forwarded.size(), 1u);
}

TEST_F(JournalTest, EmptyingKeepsTheOpenFileForFurtherRecords) {
  Journal journal(disk, path, in_folder);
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
  Journal journal(disk, path, in_folder);
  ASSERT_TRUE(journal.open().ok());
  ASSERT_TRUE(journal.load(kBase).ok());
  ASSERT_TRUE(journal.note_copy(kBase, kFirst).ok());
  ASSERT_TRUE(journal.note_section(kOtherBase, {kSecond}).ok());
  Journal next(disk, path, in_folder);
  ASSERT_TRUE(next.load(kOtherBase).ok());
  EXPECT_FALSE(next.forwarded(kFirst));
  EXPECT_TRUE(next.forwarded(kSecond));
}

// Each run writes its boot before its first record where the last one differs, and a seal
// only where the boot is known (elsewhere each record's copy was flushed before it).
TEST_F(JournalTest, RecordsCarryTheirBootAndASealEndsWhatAFlushPutOnTheDisk) {
  disk.set_boot_id("one");
  Journal journal(disk, path, in_folder);
  ASSERT_TRUE(journal.open().ok());
  ASSERT_TRUE(journal.load(kBase).ok());
  EXPECT_TRUE(journal.boot_known());
  EXPECT_FALSE(journal.unsealed());
  ASSERT_TRUE(journal.note_copy(kBase, kFirst).ok());
  EXPECT_TRUE(journal.unsealed());
  ASSERT_TRUE(journal.note_sealed().ok());
  EXPECT_FALSE(journal.unsealed());
  ASSERT_TRUE(journal.note_copy(kBase, kSecond).ok());
  EXPECT_EQ(text(),
            "B 1700000000 5\nU one\nF 41 1700000100 123456789 2048\nS\n"
            "F -7 1700000200 0 190\n");

  // After a restart of the system the sealed record counts, the unsealed one does not.
  disk.set_boot_id("two");
  Journal next(disk, path, in_folder);
  ASSERT_TRUE(next.open().ok());
  ASSERT_TRUE(next.load(kBase).ok());
  EXPECT_TRUE(next.forwarded(kFirst));
  EXPECT_FALSE(next.forwarded(kSecond));
  EXPECT_FALSE(next.unsealed());
  ASSERT_TRUE(next.note_copy(kBase, kSecond).ok());
  EXPECT_TRUE(text().ends_with("F -7 1700000200 0 190\nU two\nF -7 1700000200 0 190\n"));
  EXPECT_TRUE(next.unsealed());

  // A host that cannot tell marks its records as flushed one by one, and seals nothing.
  disk.set_boot_id("");
  Journal unknown(disk, path, in_folder);
  ASSERT_TRUE(unknown.open().ok());
  ASSERT_TRUE(unknown.load(kBase).ok());
  EXPECT_FALSE(unknown.boot_known());
  ASSERT_TRUE(unknown.note_section(kOtherBase, {kFirst}).ok());
  ASSERT_TRUE(unknown.note_sealed().ok());
  EXPECT_TRUE(
      text().ends_with("U two\nF -7 1700000200 0 190\nB 1700000600 0\nU\n"
                       "F 41 1700000100 123456789 2048\n"));
  EXPECT_FALSE(unknown.unsealed());

  // Emptied, the journal starts again without a boot, so the next record names it again.
  disk.set_boot_id("three");
  Journal emptied(disk, path, in_folder);
  ASSERT_TRUE(emptied.open().ok());
  ASSERT_TRUE(emptied.load(kBase).ok());
  ASSERT_TRUE(emptied.empty().ok());
  ASSERT_TRUE(emptied.note_copy(kBase, kFirst).ok());
  ASSERT_TRUE(emptied.note_sealed().ok());
  EXPECT_EQ(text(), "B 1700000000 5\nU three\nF 41 1700000100 123456789 2048\nS\n");
}

// A boot that a record cannot carry as one word tells nothing: the journal takes the host for
// one that cannot tell, so its copies are flushed one by one.
TEST_F(JournalTest, ABootThatIsNotOneVisibleWordIsNoBootKnown) {
  for (const char* boot : {"", "two words", "tab\there", "line\n", "\x80\x81"}) {
    disk.set_boot_id(boot);
    Journal journal(disk, path, in_folder);
    EXPECT_FALSE(journal.boot_known()) << boot;
  }
  disk.set_boot_id("8f1c2d3e-0b4a-4c5d-9e6f-7a8b9c0d1e2f");
  EXPECT_TRUE(Journal(disk, path, in_folder).boot_known());
}

TEST_F(JournalTest, AJournalThatCannotBeCreatedIsAnError) {
  disk.set_read_only("C:\\NETMAIL");
  Journal journal(disk, path, in_folder);
  EXPECT_FALSE(journal.open().ok());
}

}  // namespace
}  // namespace mailpal
