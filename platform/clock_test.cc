#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <ctime>
#include <string>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/host.h"

namespace mailpal {
namespace {

LocalTime at(int h, int mi, int s) {
  LocalTime t;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

TEST(CivilTime, SecondsAndFieldsAgreeBothWays) {
  struct Case {
    int64_t sec;
    int y, m, d, h, mi, s, weekday;
  };
  // Expected values worked out independently of this code.
  const Case kCases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 4},
      {-1, 1969, 12, 31, 23, 59, 59, 3},
      {776273400, 1994, 8, 7, 15, 30, 0, 0},
      {946684800, 2000, 1, 1, 0, 0, 0, 6},
      {951782400, 2000, 2, 29, 0, 0, 0, 2},    // 2000 is a leap year
      {2147483648, 2038, 1, 19, 3, 14, 8, 2},  // one second past 32-bit time
      {4107542400, 2100, 3, 1, 0, 0, 0, 1},    // 2100 is not: Feb 28 is followed by Mar 1
      {253402300799, 9999, 12, 31, 23, 59, 59, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sec);
    LocalTime t = civil_from_seconds(c.sec);
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.m);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.hour, c.h);
    EXPECT_EQ(t.minute, c.mi);
    EXPECT_EQ(t.second, c.s);
    EXPECT_EQ(t.weekday, c.weekday);
    EXPECT_EQ(seconds_from_civil(c.y, c.m, c.d, c.h, c.mi, c.s), c.sec);
  }
}

TEST(CivilTime, OutOfRangeFieldsCarryAndHugeTimesStayBounded) {
  EXPECT_EQ(seconds_from_civil(1999, 13, 1, 0, 0, 0), 946684800);  // month 13 = next January
  EXPECT_EQ(seconds_from_civil(2000, 1, 0, 24, 0, 0), 946684800);  // day 0 at 24:00
  LocalTime far = civil_from_seconds(INT64_MAX);
  EXPECT_GT(far.year, 900000);
  EXPECT_LE(far.year, 1002000);
  EXPECT_LT(civil_from_seconds(INT64_MIN).year, -900000);
}

TEST(DateText, FormatsFixedWidthEnglishWithLeadingZeros) {
  struct Case {
    int64_t sec;
    const char* date;
    const char* time;
  };
  const Case kCases[] = {
      {776273400, "Sun Aug 07 15:30:00 1994\n", "15:30:00"},
      {946684800, "Sat Jan 01 00:00:00 2000\n", "00:00:00"},
      {2147483648, "Tue Jan 19 03:14:08 2038\n", "03:14:08"},
      {4107542400 + 3 * 3600 + 4 * 60 + 5, "Mon Mar 01 03:04:05 2100\n", "03:04:05"},
      {-1, "Wed Dec 31 23:59:59 1969\n", "23:59:59"},
  };
  for (const auto& c : kCases) {
    LocalTime t = civil_from_seconds(c.sec);
    EXPECT_EQ(date_text(t), c.date);
    EXPECT_EQ(time_text(t), c.time);
  }
}

TEST(DateText, YearsOutsideFourDigitsKeepTheFixedWidth) {
  LocalTime t = civil_from_seconds(776273400);
  t.year = 12345;
  EXPECT_EQ(date_text(t), "Sun Aug 07 15:30:00 9999\n");
  t.year = -44;
  EXPECT_EQ(date_text(t), "Sun Aug 07 15:30:00 0000\n");
  t.weekday = 9;
  t.month = 0;
  EXPECT_EQ(date_text(t).size(), 25u);
  EXPECT_EQ(date_text(t).substr(0, 8), "??? ??? ");
}

TEST(DateText, Names) {
  EXPECT_STREQ(weekday_name(0), "Sun");
  EXPECT_STREQ(weekday_name(6), "Sat");
  EXPECT_STREQ(month_name(1), "Jan");
  EXPECT_STREQ(month_name(12), "Dec");
}

TEST(BiosTicks, CountsFromMidnightAtTheTimerRate) {
  struct Case {
    LocalTime t;
    int32_t nsec;
    uint32_t ticks;
  };
  const Case kCases[] = {
      {at(0, 0, 0), 0, 0},
      {at(0, 0, 0), 54925401, 0},  // tick 1 is due at 54925402 ns
      {at(0, 0, 0), 54925402, 1},
      {at(0, 0, 1), 0, 18},  // 1193182 / 65536 = 18.2
      {at(1, 0, 0), 0, 65543},
      {at(23, 59, 59), 0, 1573024},  // 86399 * 1193182 / 65536, rounded down
      {at(23, 59, 59), 999999999, 1573042},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(bios_ticks_since_midnight(c.t, c.nsec), c.ticks) << c.t.hour << ":" << c.nsec;
  }
}

TEST(BiosTicks, NextTickIsDueWhenTheCountChanges) {
  struct Case {
    LocalTime t;
    int32_t nsec;
    int64_t wait;
  };
  const Case kCases[] = {
      {at(0, 0, 0), 0, 54925402},
      {at(0, 0, 0), 54925401, 1},
      {at(0, 0, 0), 54925402, 109850803 - 54925402},
      {at(23, 59, 59), 999999000, 1000},  // the last tick of the day ends at midnight
  };
  for (const auto& c : kCases) {
    int64_t wait = nanoseconds_to_next_tick(c.t, c.nsec);
    EXPECT_EQ(wait, c.wait);
  }
  // Across a stretch of the day the count moves by exactly one at the due time, not before.
  auto ticks_at = [](int64_t ns_of_day) {
    LocalTime t = at(0, 0, static_cast<int>(ns_of_day / 1000000000));
    return bios_ticks_since_midnight(t, static_cast<int32_t>(ns_of_day % 1000000000));
  };
  for (int64_t ns = 0; ns < 3000000000; ns += 7777777) {
    LocalTime t = at(0, 0, static_cast<int>(ns / 1000000000));
    int64_t due = ns + nanoseconds_to_next_tick(t, static_cast<int32_t>(ns % 1000000000));
    EXPECT_EQ(ticks_at(due), ticks_at(ns) + 1);
    EXPECT_EQ(ticks_at(due - 1), ticks_at(ns));
  }
}

class FakeClockTest : public ::testing::Test {
 protected:
  FakeClock clock;
};

TEST_F(FakeClockTest, LocalUsesItsOwnOffsetNotTheHostZone) {
  clock.set_utc_offset(2 * 3600);
  clock.set_local(1994, 8, 7, 15, 30, 0);
  EXPECT_EQ(clock.now().sec, 776273400 - 7200);
  EXPECT_EQ(date_text(clock.local(clock.now().sec)), "Sun Aug 07 15:30:00 1994\n");
}

TEST_F(FakeClockTest, TicksFollowLocalTimeAndWrapToSixteenBits) {
  clock.set_utc_offset(-5 * 3600);
  clock.set_local(2024, 3, 1, 0, 0, 1);
  EXPECT_EQ(clock.ticks(), 18);
  clock.set_local(2024, 3, 1, 23, 59, 59);
  EXPECT_EQ(clock.ticks(), 1573024 & 0xFFFF);
  clock.advance_seconds(1);  // midnight: the count starts again
  EXPECT_EQ(clock.ticks(), 0);
}

TEST_F(FakeClockTest, AdvanceCarriesNanoseconds) {
  clock.set({100, 900000000});
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(clock.now(), (FileTime{101, 100000000}));
  clock.advance(std::chrono::nanoseconds(-200000000));
  EXPECT_EQ(clock.now(), (FileTime{100, 900000000}));
}

TEST_F(FakeClockTest, SleepMovesToTheNextTickAndCounts) {
  clock.set_local(2024, 3, 1, 12, 0, 0);
  uint16_t start = clock.ticks();
  for (int i = 1; i <= 181; ++i) {
    clock.sleep_until_next_tick();
    ASSERT_EQ(clock.ticks(), static_cast<uint16_t>(start + i));
  }
  EXPECT_EQ(clock.sleeps(), 181);
  // 181 ticks are about 9.9 seconds.
  EXPECT_EQ(clock.now().sec - seconds_from_civil(2024, 3, 1, 12, 0, 0), 9);
}

TEST_F(FakeClockTest, SleepAtTheEndOfTheDayLandsOnMidnight) {
  clock.set_local(2024, 3, 1, 23, 59, 59, 999000000);
  clock.sleep_until_next_tick();
  EXPECT_EQ(clock.now(), (FileTime{seconds_from_civil(2024, 3, 2, 0, 0, 0), 0}));
  EXPECT_EQ(clock.ticks(), 0);
}

TEST_F(FakeClockTest, HookSeesEachSleep) {
  std::vector<int> seen;
  clock.on_sleep([&](int n) { seen.push_back(n); });
  clock.sleep_until_next_tick();
  clock.sleep_until_next_tick();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// The host clock, checked against the host itself. The only waits are for single ticks.
TEST(HostClock, LocalMatchesTheHostCalendar) {
  HostClock clock;
  const int64_t sec = clock.now().sec;
  const auto t = static_cast<time_t>(sec);
  std::tm tm{};
#if defined(_WIN32)
  ASSERT_EQ(localtime_s(&tm, &t), 0);
#else
  ASSERT_NE(localtime_r(&t, &tm), nullptr);
#endif
  LocalTime lt = clock.local(sec);
  EXPECT_EQ(lt.year, tm.tm_year + 1900);
  EXPECT_EQ(lt.month, tm.tm_mon + 1);
  EXPECT_EQ(lt.day, tm.tm_mday);
  EXPECT_EQ(lt.hour, tm.tm_hour);
  EXPECT_EQ(lt.weekday, tm.tm_wday);
  EXPECT_LE(std::abs(sec - static_cast<int64_t>(std::time(nullptr))), 2);
}

// A file of this test process alone: the builds' test runs share the temporary folder, and one
// run's removal of a shared name would fail another's reading of it.
std::string scratch_file(const char* name) {
  return ::testing::TempDir() + "/" + name + "_" + std::to_string(std::random_device{}());
}

// The file system's own stamp of a file, as the forwarder reads it.
FileTime stamp_of(const std::string& path) {
  HostDisk disk{Environment()};
  auto t = disk.mtime(path);
  EXPECT_TRUE(t.ok()) << path;
  return t.ok() ? *t : FileTime{};
}

TEST(HostClock, NowNeverReadsLaterThanTheStampOfAFileWrittenAfterIt) {
  HostClock clock;
  const std::string path = scratch_file("mailpal_clock_stamp");
  for (int i = 0; i < 200; ++i) {
    const FileTime mark = clock.now();
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputc('x', f);
    std::fclose(f);
    ASSERT_LE(mark, stamp_of(path)) << "pass " << i;
  }
  std::remove(path.c_str());
}

// The scan's mark: a message stored just before it is older than it (taken this run), one
// stored just after it is not older (left to the next run). Neither falls between two runs.
TEST(HostClock, MarkLiesAfterFilesStoredBeforeItAndNotAfterFilesStoredAfterIt) {
  HostClock clock;
  const std::string path = scratch_file("mailpal_clock_mark");
  auto store = [&] {
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
    return stamp_of(path);
  };
  for (int i = 0; i < 50; ++i) {
    const FileTime before = store();
    const FileTime mark = clock.mark();
    const FileTime after = store();
    ASSERT_LT(before, mark) << "pass " << i;
    ASSERT_LE(mark, after) << "pass " << i;
  }
  std::remove(path.c_str());
}

TEST(HostClock, SleepEndsWhenTheTickCountChanges) {
  HostClock clock;
  const uint16_t before = clock.ticks();
  clock.sleep_until_next_tick();
  // A signal or a clock adjustment may end a sleep early; two more at most, about 0.1 s.
  for (int i = 0; i < 2 && clock.ticks() == before; ++i) clock.sleep_until_next_tick();
  EXPECT_NE(clock.ticks(), before);
}

}  // namespace
}  // namespace mailpal
