// Sessions through the CURRENT INFO and About windows.
#include "setup/info.h"

#include <gtest/gtest.h>

#include "setup/test_session.h"

namespace mailpal::testing {
namespace {

// The About window at row 7, column 10, framed: its lines start at screen column 16.
constexpr int kAboutRow = 8;
constexpr int kAboutCol = 16;

class InfoTest : public SetupSession {
 protected:
  std::string scroll_line() { return screen().text(kAboutRow + 1, kAboutCol, kAboutScrollWidth); }
  std::string info_rows() {
    return screen().text(7, 36, 35) + "|" + screen().text(8, 36, 35) + "|" +
           screen().text(9, 36, 35);
  }
};

TEST(AboutText, BeginsAndEndsWithFiftyTwoBlanks) {
  std::string_view t = about_scroll_text();
  ASSERT_GT(t.size(), 104u + kAboutScrollWidth);
  EXPECT_EQ(t.substr(0, 52), std::string(52, ' '));
  EXPECT_EQ(t.substr(t.size() - 52), std::string(52, ' '));
  EXPECT_NE(t[52], ' ');
  EXPECT_NE(t[t.size() - 53], ' ');
}

TEST_F(InfoTest, CurrentInfoShowsTheLoadedValues) {
  ConfigRecord r = current_record();
  std::copy_n("XXXXX--", 7, r.active_days.begin());
  std::copy_n("08:00-17:30", 11, r.active_timeslot.begin());
  put_config(record_bytes(r), "/MY.CFG");
  keys().key(key::kEnter);  // taken by the name window
  keys().look([&] {
    EXPECT_EQ(screen().text(6, 57, 14), " CURRENT INFO ");
    EXPECT_EQ(screen().at(6, 57).attr, 0x1E);
    EXPECT_EQ(screen().text(7, 38, 25), "Active Weekdays : XXXXX--");
    EXPECT_EQ(screen().text(8, 38, 29), "Active Timeslot : 08:00-17:30");
    EXPECT_EQ(screen().text(9, 38, 27), "Active Config File : MY.CFG");
    EXPECT_TRUE(screen().all_attr(7, 38, 18, 0x03));
    EXPECT_TRUE(screen().all_attr(8, 56, 11, 0x0E));
    EXPECT_TRUE(screen().all_attr(9, 59, 6, 0x0E));
  });
  abort();
  EXPECT_EQ(run({"my.cfg"}), 0);
}

TEST_F(InfoTest, AboutClosesOnTheFirstKeyWhichGoesNoFurther) {
  ConfigRecord r = current_record();
  std::copy_n("X-X-X-X", 7, r.active_days.begin());
  put_config(r);
  std::string before;
  keys().look([&] { before = info_rows(); });
  menu(kAbout);
  keys().pause(1);  // the first step shown
  keys().look([&] {
    EXPECT_EQ(screen().text(kAboutRow + 3, kAboutCol, 45),
              "  \xFEMAIL-PAL\xFE"
              "3.40\xFE"
              "AUTOMATED\xFENETMAIL\xFE"
              "FORWARDER\xFE");
    EXPECT_EQ(screen().at(kAboutRow + 3, kAboutCol + 2).attr, 0x0E);
    EXPECT_EQ(screen().text(kAboutRow + 9, kAboutCol, 37), "        Compiled on Sunday 7-Aug-1994");
    EXPECT_EQ(screen().at(kAboutRow + 4, kAboutCol + 3).attr, 0x0B);
    EXPECT_EQ(screen().at(kAboutRow + 5, kAboutCol + 7).attr, 0x09);
    EXPECT_EQ(screen().at(kAboutRow + 1, kAboutCol).attr, 0x0C);
    EXPECT_EQ(scroll_line(), std::string(46, ' '));  // the text begins with blanks
    for (int row : {0, 2, 6, 10, 13}) {
      EXPECT_EQ(screen().text(kAboutRow + row, 11, 58), std::string(58, ' ')) << row;
    }
    EXPECT_EQ(screen().at(7, 10).ch, 0xC9);                        // double-line frame
    EXPECT_EQ(screen().text(7, 11, 58), std::string(58, '\xCD'));  // and no title
  });
  keys().key(key::kDown);
  keys().look([&] {
    EXPECT_EQ(screen().find("AUTOMATED").first, -1);
    EXPECT_EQ(info_rows(), before);
    EXPECT_EQ(screen().at(7 + kAbout, 7).attr, 0x71);  // the Down did not reach the menu
  });
  abort();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(saved(), record_bytes(r));
}

TEST_F(InfoTest, KeyDuringThePauseEndsTheScrolling) {
  menu(kAbout);
  keys().pause(31);  // the 16th step's pause, between its two ticks
  keys().key(key::chr('q'));
  keys().look([&] { EXPECT_EQ(screen().find("AUTOMATED").first, -1); });
  abort();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(clock().sleeps(), 31 + 10);  // the scrolling, then the aborted message
}

TEST_F(InfoTest, ScrollingLineRunsThroughItsTextAndStartsAgain) {
  const std::string_view text = about_scroll_text();
  const int steps = static_cast<int>(text.size()) - kAboutScrollWidth;
  menu(kAbout);
  // Before the step p is written, 2p ticks have passed and step p-1 shows.
  keys().pause(2 * 60);
  keys().look([&] { EXPECT_EQ(scroll_line(), text.substr(59, 46)); });
  keys().pause(2 * (steps - 60));
  keys().look([&] {
    EXPECT_EQ(scroll_line(), text.substr(steps - 1, 46));  // the last start position
  });
  keys().pause(2 * 60);
  keys().look([&] { EXPECT_EQ(scroll_line(), text.substr(59, 46)); });  // the second round
  keys().key(key::kEsc);
  abort();
  EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace mailpal::testing
