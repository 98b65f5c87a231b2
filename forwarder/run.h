// One whole forwarder run, in its fixed order: start-up, window test, log, semaphore handshake,
// previous run time, netmail scan, new run timestamp, end of the handshake.
#pragma once

#include <string>
#include <vector>

#include "forwarder/state.h"

namespace mailpal {

// Runs the forwarder with the arguments after the program name and returns its exit code:
// 0 for a normal end and an end outside the activity window, 1 for every failure and for a run
// ended by a signal (state.stop_flag). Every way out after the semaphores were created removes
// them, and an unfinished copy as well. Every way out ends with Console::end_output(), which
// closes an open last line on a terminal.
int run_mailpal(const std::vector<std::string>& args, ForwarderState& state, Services& services);

}  // namespace mailpal
