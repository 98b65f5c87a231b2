#include "platform/fake/fake_clock.h"

namespace mailpal {

namespace {
constexpr int64_t kNsPerSec = 1000000000;
}

void FakeClock::set_local(int year, int month, int day, int hour, int minute, int second,
                          int32_t nsec) {
  now_ = {seconds_from_civil(year, month, day, hour, minute, second) - utc_offset_, nsec};
}

void FakeClock::advance(std::chrono::nanoseconds d) {
  const int64_t total = int64_t{now_.nsec} + d.count() % kNsPerSec;
  int64_t sec = now_.sec + d.count() / kNsPerSec + total / kNsPerSec;
  int64_t nsec = total % kNsPerSec;
  if (nsec < 0) {
    nsec += kNsPerSec;
    --sec;
  }
  now_ = {sec, static_cast<int32_t>(nsec)};
}

FileTime FakeClock::mark() { return now_; }

uint16_t FakeClock::ticks() {
  return static_cast<uint16_t>(bios_ticks_since_midnight(local(now_.sec), now_.nsec) & 0xFFFF);
}

void FakeClock::sleep_until_next_tick() {
  advance(std::chrono::nanoseconds(nanoseconds_to_next_tick(local(now_.sec), now_.nsec)));
  ++sleeps_;
  if (hook_) hook_(sleeps_);
}

}  // namespace mailpal
