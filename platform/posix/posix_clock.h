// The host's clock: calendar time as file times are stamped, local time in the host's time
// zone, and the BIOS tick count worked out from the local time of day.
#pragma once

#include <optional>

#include "platform/clock.h"

namespace mailpal {

class PosixClock : public Clock {
 public:
  FileTime now() override;
  FileTime mark() override;
  // Falls back to UTC for a time the host's calendar cannot convert. The last answer is kept:
  // a copy and its log line ask for the same second several times.
  LocalTime local(int64_t sec) override;
  uint16_t ticks() override;
  // Sleeps until the next tick is due. A signal may end the sleep early; callers read the
  // count again anyway.
  void sleep_until_next_tick() override;

 private:
  static LocalTime convert_local(int64_t sec);
  struct Converted {
    int64_t sec;
    LocalTime local;
  };
  std::optional<Converted> last_local_;
};

}  // namespace mailpal
