// The netmail folder scan: every stored message numbered up to the highest at the start is read,
// selected and, when it is for a watched name, copied to the deputy.
#pragma once

#include "forwarder/state.h"

namespace mailpal {

// Walks the netmail folder once. Takes this run's mark (state.scan_mark) just before the
// folder search. Returns true when the walk completed; false after a fatal error, whose message
// is already on standard error (the caller cleans up and ends with exit code 1).
bool scan_netmail_folder(ForwarderState& state, Services& services);

}  // namespace mailpal
