// The host's clock on Windows: calendar time from the system clock, local time in the system's
// time zone, and the BIOS tick count worked out from the local time of day.
#pragma once

#include <optional>

#include "platform/system_clock.h"

namespace mailpal {

class Win32Clock : public SystemClock {
 public:
  FileTime now() override;
  FileTime mark() override;
  uint16_t ticks() override;
  // Sleeps until the next tick is due. A signal may end the sleep early; callers read the
  // count again anyway.
  void sleep_until_next_tick() override;

 protected:
  std::optional<LocalTime> host_local(int64_t sec) const override;
};

}  // namespace mailpal
