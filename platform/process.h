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

// CP437 text on standard error in the console's characters.
void print_error(std::string_view cp437);

}  // namespace mailpal
