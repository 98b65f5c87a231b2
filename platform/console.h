// The forwarder's console: standard output, standard error and the text screen for the banner.
// Messages are CP437 bytes; PosixConsole converts them to UTF-8 when the locale is UTF-8.
// FakeConsole (fake_console.h) records everything for tests.
#pragma once

#include <string_view>

namespace mailpal {

class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view cp437) = 0;  // standard output, may be redirected
  virtual void err(std::string_view cp437) = 0;  // standard error
  // The text screen, written straight to the terminal, never to redirected output; these do
  // nothing when there is no terminal.
  virtual void screen_clear() = 0;
  virtual void screen_colour(int pc_colour) = 0;  // 0..15 of the PC palette
  virtual void screen_write(std::string_view cp437) = 0;
  // The program's output ends here. Where that output shows on a terminal and its last line
  // is open (the run's messages end without a line break), a line feed ends it so the shell's
  // prompt starts on a line of its own; output into a pipe or file stays byte for byte as
  // written.
  virtual void end_output() = 0;
  // Writes out what is still buffered of redirected output.
  virtual void flush() {}
};

}  // namespace mailpal
