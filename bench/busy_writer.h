// A tosser for the benchmark's busy case: a child process that stores new stored messages in a
// netmail folder at a steady rate while a forwarder run works there, each under the next free
// number (created exclusively, so it never takes a copy's name), written and closed.
#pragma once

#include <sys/types.h>

#include <string>

namespace benchgen {

// Starts the writer: per_second messages a second into netmail, numbered from above the
// highest number there at the start. Returns its process id, or -1.
pid_t start_busy_writer(const std::string& netmail, int per_second, const std::string& count_path);

// Stops the writer and returns how many messages it stored (-1 when that cannot be told).
int stop_busy_writer(pid_t writer, const std::string& count_path);

}  // namespace benchgen
