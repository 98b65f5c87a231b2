// The log file and its dated header: opened after the window test, one line per forward.
#pragma once

#include <string_view>

#include "forwarder/state.h"

namespace mailpal {

// Opens the log for the run: creates a missing log, tests it for writing (disabling logging
// with the two messages on standard error when that fails) and builds the dated header.
void open_log(ForwarderState& state, Services& services);
// Appends "+ hh:mm:ss  text", writing the run's header first if no line was written yet.
// The caller tests logging_enabled.
void write_log_line(ForwarderState& state, Services& services, std::string_view text);
// Closes the log if it is open.
void close_log(ForwarderState& state);

}  // namespace mailpal
