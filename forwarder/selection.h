// Selection and readdressing: decides whether a stored message goes to the deputy (recipient
// on the include list, sender not on the exclude list, not a copy of our own), readdresses it,
// has the copy written and logs the forward.
#pragma once

#include <cstdint>

#include "forwarder/message.h"
#include "forwarder/state.h"

namespace mailpal {

// Reads stored message n into current (found as in read_message) and forwards it when it is
// selected. The input is closed before it returns. Returns false after a fatal error (reading
// the message or writing its copy), whose message is already on standard error.
bool check_message(ForwarderState& state, Services& services, CurrentMessage& current, int32_t n,
                   std::string_view found = {});

}  // namespace mailpal
