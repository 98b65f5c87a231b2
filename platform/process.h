// What a program's main() asks of the host around its run: the locale, the command line, the
// stop requests from outside and error text on standard error. Each host system has its
// backend (process.cc for POSIX, win32_process.cc for Windows).
#pragma once

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

namespace mailpal {

// Takes the character set of console text from the host (the locale's on POSIX; Windows
// consoles are written in Unicode and need nothing).
void use_host_locale();

// The arguments after the program name as CP437 bytes (on POSIX the bytes as given; on
// Windows the command line's characters, '?' for one CP437 has no form for).
std::vector<std::string> program_arguments(int argc, char** argv);

// Makes the stop requests from outside set the returned flag, which the run looks at between
// its steps: SIGTERM, SIGINT and SIGHUP on POSIX, where a read or write blocked when one comes
// returns (EINTR) instead of going on, and output into a closed pipe also fails as a write
// instead of ending the program; Ctrl+C, Ctrl+Break and closing the console window
// on Windows, where the close waits until stop_requests_done() or a few seconds have passed.
const volatile std::sig_atomic_t* install_stop_requests();
// The run has ended: the program may now be taken down.
void stop_requests_done();

// Holds the stop requests from outside off for a few calls that must be finished or undone
// together (a save's temporary file: made, written, then renamed over the old file or removed),
// so that no request can end the program between them. A request that comes meanwhile takes
// its course at release(). Holds do not nest. POSIX blocks SIGTERM, SIGINT and SIGHUP (one
// that comes is delivered as they are unblocked); Windows has the console's close, logoff and
// shutdown (and Ctrl+C, Ctrl+Break) wait for the release, up to a few seconds.
class StopRequestHold {
 public:
  virtual ~StopRequestHold() = default;
  virtual void hold() = 0;
  virtual void release() = 0;
};
StopRequestHold& host_stop_request_hold();

// Holds the requests off for its lifetime, or until release().
class HeldStopRequests {
 public:
  explicit HeldStopRequests(StopRequestHold& hold) : hold_(hold) { hold_.hold(); }
  ~HeldStopRequests() { release(); }
  HeldStopRequests(const HeldStopRequests&) = delete;
  HeldStopRequests& operator=(const HeldStopRequests&) = delete;
  void release() {
    if (held_) hold_.release();
    held_ = false;
  }

 private:
  StopRequestHold& hold_;
  bool held_ = true;
};

// CP437 text on standard error in the console's characters.
void print_error(std::string_view cp437);

}  // namespace mailpal
