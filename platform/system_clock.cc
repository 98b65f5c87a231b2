#include "platform/system_clock.h"

namespace mailpal {

LocalTime SystemClock::local(int64_t sec) {
  if (last_local_ && last_local_->sec == sec) return last_local_->local;
  const std::optional<LocalTime> host = host_local(sec);
  const LocalTime converted = host ? *host : civil_from_seconds(sec);
  last_local_ = Converted{sec, converted};
  return converted;
}

}  // namespace mailpal
