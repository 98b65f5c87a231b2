// Sessions through the flags, days and time-slot editors, checked in the saved bytes and on
// the screen.
#include "setup/flags_days_slot.h"

#include <gtest/gtest.h>

#include "setup/test_session.h"

namespace mailpal::testing {
namespace {

constexpr size_t kDaysOffset = 1026;
constexpr size_t kSlotOffset = 1034;
constexpr size_t kFlagsOffset = 1046;

class EditorsTest : public SetupSession {
 protected:
  // One visit of a menu-driven editor: the entries chosen in turn, then Esc.
  void visit(int row, const std::vector<int>& choices) {
    menu(row);
    int at = 0;
    for (int v : choices) choose(at, v);
    escape(at);
  }
  uint16_t saved_flags() {
    std::string f = saved();
    return static_cast<uint16_t>(static_cast<uint8_t>(f[kFlagsOffset]) |
                                 static_cast<uint8_t>(f[kFlagsOffset + 1]) << 8);
  }
};

struct FlagsCase {
  const char* name;
  uint16_t loaded;
  std::vector<int> toggles;
  uint16_t stored;
};

const FlagsCase kFlagsCases[] = {
    {"Crash and Kill", 0, {0, 5}, 0x0082},
    {"untouched, foreign bits dropped", 0x0410, {}, 0x0400},
    {"Direct twice, then Hold", 0, {1, 1, 2}, 0x0200},
    {"all six", 0, {0, 1, 2, 3, 4, 5}, 0x0783},
    {"Private off, Local on", 0x0001, {4, 3}, 0x0100},
};

TEST_F(EditorsTest, FlagsToggledAndRebuilt) {
  for (const FlagsCase& c : kFlagsCases) {
    SCOPED_TRACE(c.name);
    reset();
    ConfigRecord r = current_record();
    r.netmail_flags = c.loaded;
    put_config(r);
    visit(kFlags, c.toggles);
    save();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(saved_flags(), c.stored);
  }
}

TEST_F(EditorsTest, FlagsEditorWindowsAndMarks) {
  ConfigRecord r = current_record();
  r.netmail_flags = kFlagHold;
  put_config(r);
  menu(kFlags);
  keys().look([&] {
    EXPECT_EQ(screen().text(15, 42, 29), "Define the flags you want to ");
    EXPECT_EQ(screen().text(16, 42, 28), "set on the netmail copies ? ");
    EXPECT_EQ(screen().at(14, 40).ch, 218);
    EXPECT_EQ(screen().text(10, 20, 7), " FLAGS ");
    // Labels cut by the 10-column menu: the last blank and its highlight do not show.
    EXPECT_EQ(screen().text(11, 13, 8), " Crash  ");
    EXPECT_EQ(screen().at(11, 20).attr, 0x71);
    EXPECT_EQ(screen().at(11, 21).attr, 0x07);
    EXPECT_EQ(screen().text(16, 13, 8), " Kill   ");
    // Marks at column 23: Hold on, the others off.
    EXPECT_EQ(screen().text(13, 23, 3), " \xFE ");
    EXPECT_EQ(screen().at(13, 24).attr, 0x03);
    EXPECT_EQ(screen().text(11, 23, 3), "   ");
  });
  int at = 0;
  choose(at, 0);
  keys().look([&] {
    EXPECT_EQ(screen().text(11, 23, 3), " \xFE ");
    EXPECT_EQ(screen().at(11, 20).attr, 0x71);  // the highlight stays on Crash
  });
  choose(at, 2);
  keys().look([&] { EXPECT_EQ(screen().text(13, 23, 3), "   "); });
  escape(at);
  keys().look([&] { EXPECT_EQ(screen().at(15, 42).ch, 0xB1); });
  save();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(saved_flags(), kFlagCrash);
}

struct DaysCase {
  const char* name;
  std::string loaded;  // the eight bytes at offset 1026
  std::vector<std::vector<int>> visits;
  std::string stored;  // the eight bytes saved
};

const std::string kNoDays(8, '\0');

const DaysCase kDaysCases[] = {
    {"new configuration left at once", kNoDays, {{}}, std::string("-------\0", 8)},
    {"All twice", kNoDays, {{7, 7}}, std::string("-------\0", 8)},
    {"All", kNoDays, {{7}}, std::string("XXXXXXX\0", 8)},
    {"All after a single day", kNoDays, {{2, 7}}, std::string("XXXXXXX\0", 8)},
    {"All after All and a day", kNoDays, {{7, 3, 7}}, std::string("XXXXXXX\0", 8)},
    {"all-days state carries over to the next visit",
     kNoDays,
     {{7}, {7}},
     std::string("-------\0", 8)},
    {"a day between visits resets it", kNoDays, {{7}, {1}, {7}}, std::string("XXXXXXX\0", 8)},
    {"Monday to Friday", kNoDays, {{0, 1, 2, 3, 4}}, std::string("XXXXX--\0", 8)},
    {"lower-case x kept when untouched",
     std::string("xX-----\0", 8),
     {{2}},
     std::string("xXX----\0", 8)},
    {"lower-case x changed twice",
     std::string("xX-----\0", 8),
     {{0, 0}},
     std::string("XX-----\0", 8)},
    {"lower-case x changed once", std::string("x------\0", 8), {{0}}, std::string("-------\0", 8)},
    {"All on loaded days sets them all",
     std::string("XXXXX--\0", 8),
     {{7}},
     std::string("XXXXXXX\0", 8)},
};

TEST_F(EditorsTest, DaysEditor) {
  for (const DaysCase& c : kDaysCases) {
    SCOPED_TRACE(c.name);
    reset();
    ConfigRecord r = current_record();
    std::copy(c.loaded.begin(), c.loaded.end(), r.active_days.begin());
    put_config(r);
    for (const auto& v : c.visits) visit(kDays, v);
    save();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(saved().substr(kDaysOffset, 8), c.stored);
  }
}

TEST_F(EditorsTest, DaysEditorWindowsMarksAndCurrentInfo) {
  keys().look([&] { EXPECT_EQ(screen().text(7, 38, 25), "Active Weekdays :        "); });
  menu(kDays);
  keys().look([&] {
    EXPECT_EQ(screen().text(15, 42, 28), "Define the days you want to ");
    EXPECT_EQ(screen().text(10, 17, 14), " DAYS OF WEEK ");
    EXPECT_EQ(screen().text(16, 13, 11), " Saterday  ");
    EXPECT_EQ(screen().text(18, 13, 11), " All       ");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(screen().text(11 + i, 27, 3), "   ") << i;
  });
  int at = 0;
  for (int d = 0; d < 5; ++d) choose(at, d);
  keys().look([&] {
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(screen().text(11 + i, 27, 3), i < 5 ? " \xFE " : "   ") << i;
    }
    EXPECT_EQ(screen().text(18, 27, 3), "   ");  // the All row has no mark
  });
  escape(at);
  keys().look([&] {
    EXPECT_EQ(screen().text(7, 38, 25), "Active Weekdays : XXXXX--");
    EXPECT_EQ(screen().at(7, 56).attr, 0x0E);
  });
  menu(kDays);
  choose(at, 7);
  keys().look([&] {
    for (int i = 0; i < 7; ++i) EXPECT_EQ(screen().text(11 + i, 27, 3), " \xFE ") << i;
  });
  escape(at);
  keys().look([&] {
    // Never more than the seven marks, whatever All did.
    EXPECT_EQ(screen().text(7, 38, 27), "Active Weekdays : XXXXXXX  ");
  });
  abort();
  EXPECT_EQ(run(), 0);
}

struct SlotCase {
  const char* name;
  std::string loaded;  // the twelve bytes at offset 1034
  std::vector<uint16_t> keys;
  std::string stored;  // the eleven characters saved (then the NUL)
  bool beeps;
};

std::vector<uint16_t> typed(std::string_view text, uint16_t end = key::kEnter) {
  std::vector<uint16_t> k;
  for (char c : text) k.push_back(key::chr(static_cast<uint8_t>(c)));
  k.push_back(end);
  return k;
}

const SlotCase kSlotCases[] = {
    {"08:00-17:30 typed as 0800 1730", std::string(12, '\0'), typed("08001730"), "08:00-17:30",
     false},
    {"empty slot left at once", std::string(12, '\0'), typed(""), "  :  -  :  ", false},
    {"sign refused after a digit", std::string(12, '\0'), typed("0-800"), "08:00-  :  ", true},
    {"blank refused after a digit", std::string(12, '\0'), typed("0 8"), "08:  -  :  ", true},
    {"nonsense stored as typed", std::string("08:00-17:30\0", 12), typed("99999999", key::kEsc),
     "99:99-99:99", false},
    {"end before start stored as typed", std::string(12, '\0'), typed("2200", key::kTab),
     "22:00-  :  ", false},
    {"loaded slot untouched", std::string("22:00-06:00\0", 12), typed("", key::kDown),
     "22:00-06:00", false},
    {"a letter refused", std::string(12, '\0'), typed("1x2"), "12:  -  :  ", true},
};

TEST_F(EditorsTest, TimeSlotStoredExactlyAsEdited) {
  for (const SlotCase& c : kSlotCases) {
    SCOPED_TRACE(c.name);
    reset();
    ConfigRecord r = current_record();
    std::copy(c.loaded.begin(), c.loaded.end(), r.active_timeslot.begin());
    put_config(r);
    menu(kSlot);
    for (uint16_t k : c.keys) keys().key(k);
    save();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(saved().substr(kSlotOffset, 12), c.stored + std::string(1, '\0'));
    EXPECT_EQ(screen().beeps() > 0, c.beeps);
  }
}

TEST_F(EditorsTest, TimeSlotWindowsAndCurrentInfo) {
  menu(kSlot);
  keys().look([&] {
    EXPECT_EQ(screen().text(15, 47, 21), "  Set Start and End  ");
    EXPECT_EQ(screen().text(18, 47, 17), "    selected days");
    EXPECT_EQ(screen().at(14, 45).ch, 218);
    EXPECT_EQ(screen().text(10, 26, 17), " ACTIVE TIMESLOT ");
    EXPECT_EQ(screen().text(11, 12, 30), "Active Timeslots : \xB0\xB0:\xB0\xB0-\xB0\xB0:\xB0\xB0");
    EXPECT_TRUE(screen().all_attr(11, 31, 11, 0x21));
  });
  for (uint16_t k : typed("08001730")) keys().key(k);
  keys().look([&] {
    EXPECT_EQ(screen().text(8, 38, 29), "Active Timeslot : 08:00-17:30");
    EXPECT_EQ(screen().at(8, 56).attr, 0x0E);
  });
  abort();
  EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace mailpal::testing
