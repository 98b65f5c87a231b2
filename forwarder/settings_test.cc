#include "forwarder/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_disk.h"

namespace mailpal {
namespace {

TEST(ParseTimeSlot, GivesMinutesOfTheDayWithoutRangeCheck) {
  struct Case {
    std::string text;
    int16_t start, end;
  };
  const Case kCases[] = {
      {"08:00-12:30", 480, 750}, {"", 0, 0},
      {"00:00-24:00", 0, 1440},  {"01:75-02:00", 135, 120},
      {"08:00-  :  ", 480, 0},   {"22:00-06:00", 1320, 360},
      {"  :  -  :  ", 0, 0},     {"8:5-9:7", 485, 547},
      {"12:30", 750, 0},         {"546:08-00:00", -32768, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    int16_t start = -1, end = -1;
    parse_time_slot(c.text, start, end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST(ReadSettings, NameRulesAreUpperCasedAndTheNamesAfterAGapSetApart) {
  struct Case {
    std::vector<std::string> stored;  // entries from the first, "" for an empty one
    std::vector<std::string> upper;
    std::vector<int> ignored;  // entry numbers from 1
  };
  const Case kCases[] = {
      {{}, {}, {}},
      {{"Sysop", "john smith"}, {"SYSOP", "JOHN SMITH"}, {}},
      {{"a", "", "c", "", "e"}, {"A"}, {3, 5}},
      {{"", "late"}, {}, {2}},
      {{"M\x81ller"}, {"M\x81LLER"}, {}},  // CP437 letters stay as they are
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.stored));
    ConfigRecord r;
    for (size_t i = 0; i < c.stored.size(); ++i) set_field_text(r.include_names[i], c.stored[i]);
    FakeDisk disk;
    Settings s = read_settings(r, Environment(), disk);
    EXPECT_EQ(s.include.upper, c.upper);
    EXPECT_EQ(s.include.count(), static_cast<int16_t>(c.upper.size()));
    std::vector<int> ignored;
    for (const auto& name : s.include.ignored) {
      ignored.push_back(name.entry);
      EXPECT_EQ(name.name, c.stored[static_cast<size_t>(name.entry - 1)]);
    }
    EXPECT_EQ(ignored, c.ignored);
    EXPECT_EQ(s.exclude.count(), 0);
  }
}

}  // namespace
}  // namespace mailpal
