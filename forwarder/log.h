// The log file and its dated header: opened after the window test, one line per forward.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace mailpal {

struct ForwarderState;
struct Services;

// The log's state for one run.
struct RunLog {
  bool logging_enabled = false;
  // From the opening until the first line: the semaphores ask for a rescan only after a line.
  bool log_header_pending = false;
  std::string log_header;
  std::unique_ptr<File> file;
};

// Opens the log for the run: creates a missing log, tests it for writing (disabling logging
// with the two messages on standard error when that fails) and builds the dated header.
void open_log(ForwarderState& state, Services& services);
// Appends "+ hh:mm:ss  text", writing the run's header first if no line was written yet.
// The caller tests logging_enabled.
void write_log_line(ForwarderState& state, Services& services, std::string_view text);
// Closes the log if it is open.
void close_log(ForwarderState& state);

}  // namespace mailpal
