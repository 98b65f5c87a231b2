#include "forwarder/window.h"

#include <gtest/gtest.h>

#include "forwarder/run_fixture.h"
#include "forwarder/startup.h"

namespace mailpal {
namespace {

class WindowTest : public RunFixture {
 protected:
  // Loads the configuration as start-up does, quietly, so the tests see only their own output.
  void start(std::vector<std::string> args = {"/Q"}) {
    write_config();
    ASSERT_EQ(start_up(args, state, services), std::nullopt);
    console = FakeConsole();
  }
};

TEST(WeekdayIndex, MondayFirstSundayLast) {
  const int kExpected[7] = {6, 0, 1, 2, 3, 4, 5};  // for 0 = Sunday .. 6 = Saturday
  for (int wd = 0; wd < 7; ++wd) EXPECT_EQ(weekday_index(wd), kExpected[wd]) << wd;
}

TEST_F(WindowTest, SlotBoundariesAreStrict) {
  struct Case {
    std::string slot;
    int hour, minute;
    bool inside;
  };
  const Case kCases[] = {
      {"08:00-12:30", 8, 0, false},
      {"08:00-12:30", 8, 1, true},
      {"08:00-12:30", 12, 29, true},
      {"08:00-12:30", 12, 30, false},
      {"08:00-12:30", 7, 59, false},
      {"00:00-24:00", 0, 0, false},
      {"00:00-24:00", 0, 1, true},
      {"00:00-24:00", 23, 59, true},
      {"22:00-06:00", 23, 0, false},
      {"22:00-06:00", 1, 0, false},
      {"10:00-10:00", 10, 0, false},
      {"", 12, 0, false},
      // The start minute 32768 wraps to -32768 in 16 bits: every minute is after it.
      {"546:08-12:30", 10, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.slot + " at " + std::to_string(c.hour) + ":" + std::to_string(c.minute));
    ForwarderState s;
    s.settings.active_days.fill(true);
    parse_time_slot(c.slot, s.settings.slot_start_minute, s.settings.slot_end_minute);
    LocalTime t;
    t.weekday = 3;
    t.hour = c.hour;
    t.minute = c.minute;
    t.second = 59;
    EXPECT_EQ(inside_activity_window(s, t), c.inside);
  }
}

TEST_F(WindowTest, TheDayMarkOfTheWeekdayDecides) {
  struct Case {
    std::string days;  // Monday .. Sunday
    int weekday;       // 0 = Sunday
    bool inside;
  };
  const Case kCases[] = {
      {"------X", 0, true}, {"X------", 0, false}, {"X------", 1, true}, {"------X", 1, false},
      {"-----X-", 6, true}, {"xxxxxxx", 3, false}, {"---X---", 4, true}, {std::string(), 2, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.days + " weekday " + std::to_string(c.weekday));
    // The marks as the record holds them, read as start-up reads them.
    ConfigRecord r;
    set_field_text(r.active_days, c.days);
    set_field_text(r.active_timeslot, "08:00-12:30");
    ForwarderState s;
    s.settings = read_settings(r, env, disk);
    LocalTime t;
    t.weekday = c.weekday;
    t.hour = 10;
    EXPECT_EQ(inside_activity_window(s, t), c.inside);
  }
}

TEST_F(WindowTest, OutsideTheWindowRenewsTheTimestampWithTheClockReading) {
  clock.set_local(1994, 8, 7, 12, 30, 0, 123456789);
  write_timestamp();
  start({});
  EXPECT_EQ(apply_activity_window(state, services), 0);
  EXPECT_EQ(console.out_text,
            "\xFE Non active timeslot...\n\xFE Creating new timestamp...\n"
            "\xFE Closing all files...\n\xFE Done ...");
  EXPECT_EQ(console.err_text, "");
  EXPECT_EQ(disk.file_mtime("/FIDO/NETMAIL/MAILPAL.TIM"), clock.now());
  EXPECT_EQ(disk.read_file("/FIDO/NETMAIL/MAILPAL.TIM"), "");
}

TEST_F(WindowTest, OutsideTheWindowQuietlyCreatesAMissingTimestamp) {
  clock.set_local(1994, 8, 7, 7, 0, 0);
  start();
  EXPECT_EQ(apply_activity_window(state, services), 0);
  EXPECT_EQ(console.all_text, "");
  EXPECT_EQ(disk.file_mtime("/FIDO/NETMAIL/MAILPAL.TIM"), clock.now());
}

TEST_F(WindowTest, InsideTheWindowNothingIsPrintedOrWritten) {
  start({});
  disk.clear_events();
  EXPECT_EQ(apply_activity_window(state, services), std::nullopt);
  EXPECT_EQ(console.all_text, "");
  EXPECT_TRUE(disk.events().empty());
}

TEST_F(WindowTest, DebugModeWorksOnEveryDayAndSaysSo) {
  set_field_text(config.active_days, "-------");
  start({"/D"});
  EXPECT_EQ(apply_activity_window(state, services), std::nullopt);
  EXPECT_EQ(console.out_text, "\xFE Debug mode ignoring timestamp ...\n");

  ForwarderState quiet;
  FakeConsole out;
  Services s{disk, clock, out, env};
  ASSERT_EQ(start_up({"/D", "/Q"}, quiet, s), std::nullopt);
  EXPECT_EQ(apply_activity_window(quiet, s), std::nullopt);
  EXPECT_EQ(out.all_text, "");
}

TEST_F(WindowTest, PreviousRunTimeIsTheTimestampsFullTime) {
  const FileTime stamp = local_time(1994, 8, 7, 9, 0, 5, 987654321);
  write_timestamp(stamp);
  start({});
  read_previous_run_time(state, services);
  EXPECT_EQ(state.previous_run_time, stamp);
  EXPECT_EQ(console.out_text,
            "\xFE Getting old timestamp...\n\xFE Last run : Sun Aug 07 09:00:05 1994\n");
}

TEST_F(WindowTest, TimestampsPast2038AreReadWhole) {
  const FileTime stamp = local_time(2040, 2, 29, 12, 0, 0, 500000000);
  write_timestamp(stamp);
  clock.set_local(2040, 3, 1, 10, 0, 0);
  start({});
  read_previous_run_time(state, services);
  EXPECT_EQ(state.previous_run_time, stamp);
  EXPECT_GT(state.previous_run_time.sec, int64_t{INT32_MAX});
  EXPECT_TRUE(console.out_text.ends_with("\xFE Last run : Wed Feb 29 12:00:00 2040\n"));
}

TEST_F(WindowTest, MissingTimestampMeansNowAndIsReportedEvenWhenQuiet) {
  clock.set_local(2038, 1, 19, 3, 14, 8, 500);  // past the 32-bit seconds
  start();
  read_previous_run_time(state, services);
  EXPECT_EQ(state.previous_run_time, clock.now());
  EXPECT_EQ(console.out_text, "\xFE No timestamp file found...\n");

  ForwarderState loud;
  FakeConsole out;
  Services s{disk, clock, out, env};
  ASSERT_EQ(start_up({}, loud, s), std::nullopt);
  out = FakeConsole();
  read_previous_run_time(loud, s);
  EXPECT_EQ(out.out_text,
            "\xFE Getting old timestamp...\n\xFE No timestamp file found...\n"
            "\xFE Last run : Tue Jan 19 03:14:08 2038\n");
}

TEST_F(WindowTest, NewTimestampTakesTheScanMarkNotTheMomentOfWriting) {
  write_timestamp();
  start({});
  state.scan_mark = local_time(1994, 8, 7, 10, 0, 0, 42);
  clock.advance_seconds(30);  // the scan took a while
  write_run_timestamp(state, services);
  EXPECT_EQ(console.out_text, "\n\xFE Creating new timestamp...");
  EXPECT_EQ(disk.file_mtime("/FIDO/NETMAIL/MAILPAL.TIM"), state.scan_mark);
}

TEST_F(WindowTest, AReadOnlyTimestampStillTakesTheNewTime) {
  struct Case {
    std::string name;
    bool outside;  // renewed by the window test, else after the scan
  };
  const Case kCases[] = {{"outside the window", true}, {"after the scan", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    state = ForwarderState();
    disk.add_file("/FIDO/NETMAIL/MAILPAL.TIM", "kept", local_time(1994, 8, 7, 9, 0, 0));
    disk.set_read_only("/FIDO/NETMAIL/MAILPAL.TIM");
    clock.set_local(1994, 8, 7, c.outside ? 7 : 10, 0, 0, 777);
    start();
    FileTime expected = clock.now();
    if (c.outside) {
      EXPECT_EQ(apply_activity_window(state, services), 0);
    } else {
      state.scan_mark = expected;
      clock.advance_seconds(30);
      write_run_timestamp(state, services);
    }
    EXPECT_EQ(disk.file_mtime("/FIDO/NETMAIL/MAILPAL.TIM"), expected);
    EXPECT_EQ(disk.read_file("/FIDO/NETMAIL/MAILPAL.TIM"), "kept");
    EXPECT_EQ(console.all_text, "");
  }
}

TEST_F(WindowTest, DebugModeLeavesTheTimestampAlone) {
  const FileTime stamp = local_time(1994, 8, 7, 9, 0, 0);
  write_timestamp(stamp);
  start({"/D", "/Q"});
  state.scan_mark = clock.now();
  disk.clear_events();
  write_run_timestamp(state, services);
  EXPECT_TRUE(disk.events().empty());
  EXPECT_EQ(disk.file_mtime("/FIDO/NETMAIL/MAILPAL.TIM"), stamp);
  EXPECT_EQ(console.all_text, "");
}

}  // namespace
}  // namespace mailpal
