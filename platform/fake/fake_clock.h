// A clock for tests: it stands still until the test sets or advances it, and a wait for the
// next BIOS tick moves it forward at once, so a ten-second tick_delay takes no real time.
// Local time is the clock's time plus a fixed UTC offset, never the host's time zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/clock.h"

namespace mailpal {

class FakeClock : public Clock {
 public:
  // Starts at 1970-01-01 00:00:00 UTC with a UTC offset of 0.
  FakeClock() = default;
  explicit FakeClock(FileTime start, int utc_offset_seconds = 0)
      : now_(start), utc_offset_(utc_offset_seconds) {}

  void set(FileTime t) { now_ = t; }
  // Sets the clock to a local date and time (under the current UTC offset).
  void set_local(int year, int month, int day, int hour, int minute, int second, int32_t nsec = 0);
  void advance(std::chrono::nanoseconds d);  // std::chrono::seconds converts as well
  void advance_seconds(int64_t s) { advance(std::chrono::seconds(s)); }
  void set_utc_offset(int seconds) { utc_offset_ = seconds; }
  int utc_offset() const { return utc_offset_; }

  // Number of sleep_until_next_tick calls so far.
  int sleeps() const { return sleeps_; }
  // Called after each sleep (the clock already advanced) with the number of sleeps so far,
  // so a test can make a file appear or disappear after k waits.
  void on_sleep(std::function<void(int sleeps)> hook) { hook_ = std::move(hook); }

  FileTime now() override { return now_; }
  // The fake's time stands still unless a test moves it, so the test decides on which side of
  // the mark a file it stores falls.
  FileTime mark() override;
  LocalTime local(int64_t sec) override { return civil_from_seconds(sec + utc_offset_); }
  uint16_t ticks() override;
  // Advances the clock to the moment the tick count next changes.
  void sleep_until_next_tick() override;

 private:
  FileTime now_{};
  int utc_offset_ = 0;
  int sleeps_ = 0;
  std::function<void(int)> hook_;
};

}  // namespace mailpal
