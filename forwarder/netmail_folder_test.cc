// The netmail folder: the names of its files, the numbers names give, the highest number and
// the placing and abandoning of a copy. The copies' numbering against other programs is tested
// with the copy writer, whole runs with the scan.
#include "forwarder/netmail_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "forwarder/netmail_fixture.h"

namespace mailpal {
namespace {

// What a power cut leaves of a copy whose name reached the disk before its text: nothing, zeros,
// or our copy's beginning without the NUL that ends its text. A whole copy, a message of
// another program (whole or not) and a file too short to tell are not ours to remove.
TEST(TornCopyTest, TellsACopyOfOursThatIsNotWholeFromAnyOtherFile) {
  const std::string header(190, '\0');
  const std::string ours = header + "\x01MSGID: 2:240/1 2e44c1a0\r\x01PID: MAILPAL+ 3.40\rHello\r";
  struct Case {
    const char* what;
    std::string bytes;
    bool torn;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"zeros of its size", std::string(4096, '\0'), true},
      {"its beginning", ours, true},
      {"its beginning and zeros", ours + std::string(300, '\0'), true},
      {"whole", ours + std::string(1, '\0'), false},
      {"another program's, whole", header + "\x01MSGID: 2:240/1 1\rHi\r" + std::string(1, '\0'),
       false},
      {"another program's, cut", header + "\x01MSGID: 2:240/1 1\rHi", false},
      {"too short to tell", "Alice", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NetmailFolder::is_torn_copy(c.bytes), c.torn);
  }
}

TEST(MessageNumberTest, ReadsTheNumberAtTheStartOfTheName) {
  struct Case {
    const char* name;
    std::optional<int32_t> number;
  } const kCases[] = {
      {"12.MSG", 12},
      {"12.msg", 12},
      {"0012.MSG", 12},
      {"7x.MSG", 7},
      {"+4.MSG", 4},
      {" 5.MSG", 5},
      {"1.MSG", 1},
      {"32767.MSG", 32767},
      {"32768.MSG", 32768},  // a folder grows beyond 16-bit numbers
      {"70000.MSG", 70000},
      {"99999999.MSG", 99999999},
      {"000099999999.MSG", 99999999},
      {"NOTES.MSG", std::nullopt},
      {".MSG", std::nullopt},
      // Beyond the eight digits of a DOS name, or below 1: a stray, which must not leave the
      // copies no number or be taken for another message.
      {"100000000.MSG", std::nullopt},
      {"2147483647.MSG", std::nullopt},
      {"2147483648.MSG", std::nullopt},
      {"99999999999.MSG", std::nullopt},
      {"0.MSG", std::nullopt},
      {"-3.MSG", std::nullopt},
      {"-2147483648.MSG", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(message_number(c.name), c.number) << c.name;
}

class HighestTest : public NetmailFixture {
 protected:
  NetmailFolder folder{"C:\\FIDO\\NETMAIL"};
};

TEST_F(HighestTest, IsTheLargestNumberOfAnyStoredMessage) {
  EXPECT_EQ(folder.survey_highest(disk), 0);
  store("3.MSG", "");
  store("0012.msg", "");
  store("7.MSG", "");
  store("NOTES.MSG", "");
  store("40.TXT", "");
  store(".99.MSG", "");  // hidden: the search does not find it
  disk.add_folder("/FIDO/NETMAIL/50.MSG");
  EXPECT_EQ(folder.survey_highest(disk), 12);
  store("13.MSG", "");
  EXPECT_EQ(folder.survey_highest(disk), 13);
  store("14.MSG", "");
  disk.set_read_only("/FIDO/NETMAIL/14.MSG");  // read-only files are found
  EXPECT_EQ(folder.survey_highest(disk), 14);
}

TEST_F(HighestTest, AFolderThatCannotBeSearchedCountsAsEmpty) {
  EXPECT_EQ(NetmailFolder("C:\\NO\\SUCH").survey_highest(disk), 0);
}

// A name the search found is the message when it spells N.MSG in any case; any other name
// that gives the number stands for N.MSG, which DOS looks up.
TEST(MessageFileTest, IsTheNameFoundWhenItSpellsTheNumbersName) {
  struct Case {
    int32_t n;
    const char* found;
    const char* file;
  } const kCases[] = {
      {12, "12.MSG", "C:\\NM\\12.MSG"},
      {12, "12.msg", "C:\\NM\\12.msg"},
      {12, "12.Msg", "C:\\NM\\12.Msg"},
      {12, "0012.MSG", "C:\\NM\\12.MSG"},
      {12, "+12.msg", "C:\\NM\\12.MSG"},
      {12, "12x.msg", "C:\\NM\\12.MSG"},
      {12, "", "C:\\NM\\12.MSG"},
      {-3, "-3.msg", "C:\\NM\\-3.msg"},
  };
  NetmailFolder folder("C:\\NM");
  for (const auto& c : kCases) EXPECT_EQ(folder.message_file(c.n, c.found), c.file) << c.found;
  EXPECT_EQ(folder.timestamp_file(), "C:\\NM\\MAILPAL.TIM");
}

class PlaceCopyTest : public NetmailFixture {
 protected:
  NetmailFolder folder{"C:\\FIDO\\NETMAIL"};
  std::vector<std::string> names() const { return disk.list(kFolder); }
};

TEST_F(PlaceCopyTest, ACopyIsHiddenUntilPlacedAboveTheHighest) {
  store("7.MSG", "");
  auto copy = folder.begin_copy(disk, clock.now(), 0644);
  ASSERT_TRUE(copy.ok());
  ASSERT_FALSE(folder.unfinished_copy().empty());
  ASSERT_TRUE((*copy)->write("copy", 4).ok());
  ASSERT_TRUE((*copy)->close().ok());
  auto search = folder.search(disk);
  ASSERT_TRUE(search.ok());
  std::string name, listed;
  while ((*search)->next(name)) listed += name + " ";
  EXPECT_EQ(listed, "7.MSG ");  // the search does not find the unfinished copy

  auto placed = folder.place_copy(disk);
  ASSERT_TRUE(placed.ok());
  EXPECT_EQ(*placed, 8);
  EXPECT_EQ(file("8.MSG"), "copy");
  EXPECT_EQ(folder.unfinished_copy(), "");
  EXPECT_EQ(names(), (std::vector<std::string>{"7.MSG", "8.msg"}));
}

TEST_F(PlaceCopyTest, AnAbandonedCopyLeavesNothingAndAbandoningTwiceIsHarmless) {
  store("7.MSG", "");
  auto copy = folder.begin_copy(disk, clock.now(), 0644);
  ASSERT_TRUE(copy.ok());
  (*copy)->close();
  folder.abandon_copy(disk);
  EXPECT_EQ(folder.unfinished_copy(), "");
  EXPECT_EQ(names(), (std::vector<std::string>{"7.MSG"}));
  disk.clear_events();
  folder.abandon_copy(disk);
  EXPECT_TRUE(disk.events().empty());
}

TEST_F(PlaceCopyTest, ACopyThatCannotBeNamedStaysUnfinished) {
  auto copy = folder.begin_copy(disk, clock.now(), 0644);
  ASSERT_TRUE(copy.ok());
  (*copy)->close();
  disk.inject(FakeDisk::Op::kRename, EACCES);
  auto placed = folder.place_copy(disk);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error().code, EACCES);
  ASSERT_FALSE(folder.unfinished_copy().empty());
  EXPECT_TRUE(disk.read_file(folder.unfinished_copy()).has_value());
  folder.abandon_copy(disk);
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace mailpal
