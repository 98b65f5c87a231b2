#include "platform/posix/posix_clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

namespace mailpal {

namespace {

// The precise clock, for the tick count: a sleep until the next tick must wake up past it.
timespec precise_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

LocalTime from_tm(const std::tm& tm) {
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.weekday = tm.tm_wday;
  return t;
}

}  // namespace

FileTime PosixClock::now() {
  // The kernel stamps file times from its coarse clock, which lags the precise one by up to a
  // timer interrupt. The scan compares a reading of this clock with the times of files written
  // after it; a precise reading could lie later than the stamp of a file written just after
  // it, and that message would never be forwarded. The coarse clock never reads ahead.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return {static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec)};
}

FileTime PosixClock::mark() {
  // A file is stamped either from the coarse clock or, where the kernel keeps finer stamps,
  // from the precise one, never later than the precise clock reads. Waiting until the coarse
  // clock has passed a precise reading therefore puts every file stored before the call below
  // the mark, and every file stored after it (stamped no earlier than the coarse clock) at or
  // above it.
  const timespec p = precise_now();
  const FileTime precise{static_cast<int64_t>(p.tv_sec), static_cast<int32_t>(p.tv_nsec)};
  timespec step{};
  if (clock_getres(CLOCK_REALTIME_COARSE, &step) != 0 || step.tv_nsec <= 0) step.tv_nsec = 4000000;
  step.tv_sec = 0;
  step.tv_nsec = std::min<long>(step.tv_nsec, 10000000) / 4 + 1;
  FileTime reading = now();
  for (int i = 0; reading <= precise && i < 1000; ++i) {
    nanosleep(&step, nullptr);
    reading = now();
  }
  return reading;
}

std::optional<LocalTime> PosixClock::host_local(int64_t sec) const {
  if (sec >= std::numeric_limits<time_t>::min() && sec <= std::numeric_limits<time_t>::max()) {
    const auto t = static_cast<time_t>(sec);
    std::tm tm{};
    if (localtime_r(&t, &tm) != nullptr) return from_tm(tm);
  }
  return std::nullopt;
}

uint16_t PosixClock::ticks() {
  const timespec ts = precise_now();
  const LocalTime t = local(ts.tv_sec);
  return static_cast<uint16_t>(bios_ticks_since_midnight(t, static_cast<int32_t>(ts.tv_nsec)) &
                               0xFFFF);
}

void PosixClock::sleep_until_next_tick() {
  const timespec ts = precise_now();
  const int64_t wait = nanoseconds_to_next_tick(local(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec));
  timespec delay{};
  delay.tv_sec = static_cast<time_t>(wait / 1000000000);
  delay.tv_nsec = static_cast<long>(wait % 1000000000);
  nanosleep(&delay, nullptr);
}

}  // namespace mailpal
