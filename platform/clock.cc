#include "platform/clock.h"

#include <algorithm>
#include <cstdio>

namespace mailpal {

namespace {

// The PC timer runs at 1193182 Hz and the BIOS counts one tick per 65536 of its cycles.
constexpr int64_t kTimerHz = 1193182;
constexpr int64_t kCyclesPerTick = 65536;
constexpr int64_t kNsPerSec = 1000000000;
constexpr int64_t kSecPerDay = 86400;
// About a million years each way: far beyond any file time, and every year fits an int.
constexpr int64_t kMaxCivilSec = 1000000LL * 146097 / 400 * kSecPerDay;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t seconds_of_day(const LocalTime& t) {
  int64_t s = int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
  return std::clamp<int64_t>(s, 0, kSecPerDay);  // 86400 only in a leap second
}

int64_t clamp_nsec(int32_t nsec) { return std::clamp<int64_t>(nsec, 0, kNsPerSec - 1); }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int clamp_field(int v, int hi) { return std::clamp(v, 0, hi); }

}  // namespace

uint32_t bios_ticks_since_midnight(const LocalTime& t, int32_t nsec) {
  // ticks = (seconds + nsec / 1e9) * kTimerHz / kCyclesPerTick, split so that no product
  // overflows 64 bits and the result is rounded down exactly.
  const int64_t cycles = seconds_of_day(t) * kTimerHz;
  const int64_t whole = cycles / kCyclesPerTick;
  const int64_t rest = cycles % kCyclesPerTick;
  const int64_t frac =
      (rest * kNsPerSec + clamp_nsec(nsec) * kTimerHz) / (kCyclesPerTick * kNsPerSec);
  return static_cast<uint32_t>(whole + frac);
}

int64_t nanoseconds_to_next_tick(const LocalTime& t, int32_t nsec) {
  const int64_t now_ns = seconds_of_day(t) * kNsPerSec + clamp_nsec(nsec);
  const int64_t next = int64_t{bios_ticks_since_midnight(t, nsec)} + 1;
  // First nanosecond at which the count reaches next: ceil(next * 65536 * 1e9 / 1193182).
  const int64_t cycles = next * kCyclesPerTick;
  int64_t due =
      cycles / kTimerHz * kNsPerSec + ((cycles % kTimerHz) * kNsPerSec + kTimerHz - 1) / kTimerHz;
  due = std::min(due, kSecPerDay * kNsPerSec);  // the count starts again at midnight
  return std::max<int64_t>(due - now_ns, 1);
}

int64_t seconds_from_civil(int year, int month, int day, int hour, int minute, int second) {
  const int64_t m0 = int64_t{month} - 1;
  const int64_t y = int64_t{year} + floor_div(m0, 12);
  const int64_t m = m0 - floor_div(m0, 12) * 12 + 1;
  const int64_t days = days_from_civil(y, m, 1) + int64_t{day} - 1;
  return days * kSecPerDay + int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
}

LocalTime civil_from_seconds(int64_t sec) {
  sec = std::clamp(sec, -kMaxCivilSec, kMaxCivilSec);
  const int64_t days = floor_div(sec, kSecPerDay);
  const int64_t rem = sec - days * kSecPerDay;

  const int64_t z = days + 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;

  LocalTime t;
  t.year = static_cast<int>(yoe + era * 400 + (m <= 2));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem / 60 % 60);
  t.second = static_cast<int>(rem % 60);
  t.weekday = static_cast<int>(days + 4 - floor_div(days + 4, 7) * 7);  // 1970-01-01: Thursday
  return t;
}

const char* weekday_name(int weekday) {
  static const char* const kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return weekday >= 0 && weekday < 7 ? kNames[weekday] : "???";
}

const char* month_name(int month) {
  static const char* const kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "???";
}

std::string date_text(const LocalTime& t) {
  // Always 24 characters and the line feed: the log header copies pieces from fixed positions,
  // so a year outside 0..9999 is shown clamped rather than widening the text.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %04d\n", weekday_name(t.weekday),
                month_name(t.month), clamp_field(t.day, 99), clamp_field(t.hour, 99),
                clamp_field(t.minute, 99), clamp_field(t.second, 99), clamp_field(t.year, 9999));
  return buf;
}

std::string time_text(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", clamp_field(t.hour, 99),
                clamp_field(t.minute, 99), clamp_field(t.second, 99));
  return buf;
}

}  // namespace mailpal
