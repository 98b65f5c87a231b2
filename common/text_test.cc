#include "common/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace mailpal {
namespace {

TEST(ExpandTaskPath, Cases) {
  struct Case {
    const char* path;
    std::optional<std::string> task;
    const char* expected;
  } cases[] = {
      {"C:\\LOG\\MAIL$TASK$.LOG", "2", "C:\\LOG\\MAIL2.LOG"},
      {"C:\\LOG\\MAIL$TASK$.LOG", "X", "C:\\LOG\\MAIL.LOG"},
      {"C:\\LOG\\MAIL$TASK$.LOG", std::nullopt, "C:\\LOG\\MAIL0.LOG"},
      {"c:\\log\\$task$\\mail.log", "3", "C:\\LOG\\3\\MAIL.LOG"},
      {"C:\\TASK\\MAIL.LOG", "5", "C:\\TASK\\MAIL.LOG"},
      {"C:\\LOG\\A$B.LOG", "5", "C:\\LOG\\AB.LOG"},
      {"c:\\log\\mail.log", "5", "C:\\LOG\\MAIL.LOG"},
      {"C:\\L$TASK$", "007", "C:\\L7"},
      {"C:\\L$TASK$", "12AB", "C:\\L12"},
      {"C:\\L$TASK$", "  -4", "C:\\L-4"},
      {"C:\\L$TASK$", "", "C:\\L"},
      {"C:\\L$$$TASK$$X", "1", "C:\\L1X"},
      {"$TASK", "9", "9"},
      {"$TASKS$", "9", "TASKS"},
      {"", "9", ""},
      {"$$$", "9", ""},
      {"$task$$Task$$TASK$", "1", "111"},
      {"A$B$C$D$E$F$G$H$TASK", "4", "ABCDEFGH4"},  // more than six elements: none dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_task_path(c.path, c.task), c.expected)
        << c.path << " with TASK " << (c.task ? *c.task : "(unset)");
  }
}

TEST(ExpandTaskPath, LongPathsAndHugeNumbersStayBounded) {
  std::string path(5000, 'a');
  path += "$TASK$";
  std::string out = expand_task_path(path, "99999999999999999999");
  EXPECT_EQ(out.size(), 5000u + 10u);  // saturated at 2147483647
  EXPECT_EQ(out.substr(5000), "2147483647");
}

TEST(ScanInt, ReadsAsPercentD) {
  struct Case {
    const char* text;
    bool found;
    int64_t value;
    size_t length;
  } cases[] = {{"12", true, 12, 2},   {"  7x", true, 7, 3}, {"-3:", true, -3, 2},
               {"+5", true, 5, 2},    {"x1", false, 0, 0},  {"-", false, 0, 0},
               {"", false, 0, 0},     {"\t 08", true, 8, 4}, {"- 1", false, 0, 0}};
  for (const auto& c : cases) {
    auto r = scan_int(c.text);
    ASSERT_EQ(r.has_value(), c.found) << c.text;
    if (r) {
      EXPECT_EQ(r->value, c.value) << c.text;
      EXPECT_EQ(r->length, c.length) << c.text;
    }
  }
}

TEST(TrimTrailingBlanks, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"abc   ", "abc"}, {"   ", ""}, {"  a b ", "  a b"}, {"", ""}, {"x\t ", "x\t"}};
  for (const auto& c : cases) {
    std::array<char, 16> buf{};
    std::strcpy(buf.data(), c.in);
    trim_trailing_blanks(buf);
    EXPECT_STREQ(buf.data(), c.out) << "'" << c.in << "'";
  }
  std::array<char, 4> no_nul{'a', ' ', ' ', ' '};  // a field without NUL stays within bounds
  trim_trailing_blanks(no_nul);
  EXPECT_EQ(no_nul[0], 'a');
  EXPECT_EQ(no_nul[1], '\0');
}

TEST(AsciiUpper, LeavesNonAsciiBytes) {
  EXPECT_EQ(ascii_upper("Jos\x82 sysop"), "JOS\x82 SYSOP");
  std::array<char, 6> buf{'a', 'b', '\0', 'c', 'd', 'e'};
  ascii_upper_in_place(buf);
  EXPECT_EQ(std::string(buf.data(), 6), std::string("AB\0cde", 6));
}

// A tick counter that moves only when the waiter sleeps, like the BIOS count seen by a
// sleeping process.
struct FakeTicks {
  uint16_t count = 0;
  int sleeps = 0;
  std::vector<std::pair<int, uint16_t>> jumps;  // after sleep k, set the count
  uint16_t read() const { return count; }
  void sleep() {
    ++sleeps;
    ++count;
    for (auto& [k, v] : jumps)
      if (k == sleeps) count = v;
  }
};

TEST(TickDelay, WaitsTwentyNineSixteenthsTicksPerTenth) {
  struct Case {
    uint16_t tenths;
    int ticks;
  } cases[] = {{100, 181}, {11, 19}, {1, 1}, {0, 1}, {2259, 4094}, {9999, 4094}};
  for (const auto& c : cases) {
    FakeTicks t;
    t.count = 65530;  // wraps through zero on the way
    tick_delay(c.tenths, [&] { return t.read(); }, [&] { t.sleep(); });
    EXPECT_EQ(t.sleeps, c.ticks) << c.tenths;
  }
}

TEST(TickDelay, CountThatJumpsEndsRemainingPasses) {
  FakeTicks t;
  t.count = 1000;
  t.jumps = {{3, 0}};  // midnight: the BIOS resets the count
  tick_delay(11, [&] { return t.read(); }, [&] { t.sleep(); });
  EXPECT_EQ(t.sleeps, 3);
}

}  // namespace
}  // namespace mailpal
