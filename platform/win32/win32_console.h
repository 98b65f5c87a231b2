// The forwarder's console on Windows. On a console window text is written as the characters
// code page 437 shows (the 0xFE of every message is the PC's small square, whatever code page
// the console is set to, which is left alone since it outlasts the run); redirected, the bytes
// go out as they are. The banner goes to the console window itself, in its colours, never
// into redirected output. Windows builds only.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace mailpal {

class Win32Console : public Console {
 public:
  // The process's standard output and error and its console window.
  Win32Console();
  // For tests: the handles (HANDLE) for output, errors and the console window (nullptr for
  // none).
  Win32Console(void* out, void* err, void* screen);
  // Writes what is still buffered and leaves the console window in its colours as found.
  ~Win32Console() override;
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  // A console window shows each message at once; redirected output is buffered until the
  // buffer fills, flush() or the end.
  void out(std::string_view cp437) override;
  // Standard output is written first, so the two keep their order.
  void err(std::string_view cp437) override;
  void screen_clear() override;
  void screen_colour(int pc_colour) override;
  void screen_write(std::string_view cp437) override;
  // A line feed to the console window's stream that wrote last, when its line is open.
  void end_output() override;

  void flush() override;

 private:
  void write(void* handle, bool console, std::string_view cp437);

  void* out_;
  void* err_;
  void* screen_;
  bool out_console_;
  bool err_console_;
  void* open_console_line_ = nullptr;  // handle whose last write to the window left it open
  bool owns_screen_ = false;
  std::string pending_;  // redirected output not yet written
  unsigned short original_attributes_ = 0x07;
  bool colour_changed_ = false;
};

}  // namespace mailpal
