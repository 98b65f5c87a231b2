// The system clock and the BIOS timer tick count. PosixClock and Win32Clock read the host clock
// and sleep between ticks; FakeClock (fake/fake_clock.h) is set and advanced by tests, so waits
// take no time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/disk.h"

namespace mailpal {

// Local calendar fields of one moment.
struct LocalTime {
  int year = 1970;  // full year
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday .. 6 = Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Calendar time at full precision (the scale of file times).
  virtual FileTime now() = 0;
  // A reading of the calendar clock taken once it has moved on from its reading at the call,
  // so every file stamped before the call is strictly older than the mark (waits at most one
  // step of the clock, a few milliseconds).
  virtual FileTime mark() = 0;
  // Local calendar fields of a calendar time in whole seconds.
  virtual LocalTime local(int64_t sec) = 0;
  // BIOS tick count: ticks since local midnight at 1193182/65536 a second, low 16 bits.
  virtual uint16_t ticks() = 0;
  // Sleeps until the tick count is next due to change (never spins the processor).
  virtual void sleep_until_next_tick() = 0;
};

// Ticks since midnight for a local time of day plus nanoseconds, as the BIOS counts them.
uint32_t bios_ticks_since_midnight(const LocalTime& t, int32_t nsec);
// Nanoseconds from that moment until the tick count next changes: the next tick, or midnight,
// where the count goes back to 0. Always at least 1.
int64_t nanoseconds_to_next_tick(const LocalTime& t, int32_t nsec);

// Seconds since 1970-01-01 00:00:00 of a calendar date and time taken as UTC, without the
// host's time zone. Fields out of range carry over (month 13 is January of the next year).
int64_t seconds_from_civil(int year, int month, int day, int hour, int minute, int second);
// The calendar fields of seconds since 1970 taken as UTC. Years stay within about a million of
// 1970.
LocalTime civil_from_seconds(int64_t sec);

// "Www Mmm dd hh:mm:ss yyyy\n": 24 characters and a line feed, English names.
std::string date_text(const LocalTime& t);
// "hh:mm:ss".
std::string time_text(const LocalTime& t);
// English three-letter names: weekday 0 = "Sun", month 1 = "Jan".
const char* weekday_name(int weekday);
const char* month_name(int month);

}  // namespace mailpal
