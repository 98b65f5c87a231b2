// What the host clocks (PosixClock, Win32Clock) share: local time in the host's time zone,
// with the last answer kept, since a copy and its log line ask for the same second several
// times.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace mailpal {

class SystemClock : public Clock {
 public:
  // Falls back to UTC for a time the host's calendar cannot convert.
  LocalTime local(int64_t sec) final;

 protected:
  // The host's conversion; nothing where its calendar cannot convert sec.
  virtual std::optional<LocalTime> host_local(int64_t sec) const = 0;

 private:
  struct Converted {
    int64_t sec;
    LocalTime local;
  };
  std::optional<Converted> last_local_;
};

}  // namespace mailpal
