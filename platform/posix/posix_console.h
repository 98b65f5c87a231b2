// The forwarder's console on a POSIX host: messages to standard output and standard error,
// converted from CP437 to UTF-8 when the locale's character set is UTF-8, and the banner's
// screen calls sent straight to the controlling terminal, never into redirected output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace mailpal {

class PosixConsole : public Console {
 public:
  // The process's standard output and error and its controlling terminal. Converts to UTF-8
  // when the locale's character set is UTF-8: main() calls setlocale(LC_CTYPE, "") first.
  PosixConsole();
  // For tests: the streams, whether to convert, and the device that stands for the terminal
  // (opened on the first screen call; "" for none).
  PosixConsole(std::FILE* out, std::FILE* err, bool utf8, std::string terminal_path);
  // Flushes standard output and leaves the terminal in its normal colours.
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  // Standard output reaches a terminal at once (a line ending in CR must show); redirected, it
  // is buffered until the buffer fills, flush() or the end.
  void out(std::string_view cp437) override;
  // Standard output is flushed first, so the two keep their order on one screen.
  void err(std::string_view cp437) override;
  // ANSI clear and home, PC colour as ANSI colour, text; nothing without a terminal.
  void screen_clear() override;
  void screen_colour(int pc_colour) override;
  void screen_write(std::string_view cp437) override;
  // A line feed to the terminal stream that wrote last, when its line is open.
  void end_output() override;

  void flush() override;

  // True when the current locale's character set is UTF-8.
  static bool locale_is_utf8();
  // The ANSI sequence for a PC text colour 0..15 (others are taken modulo 16).
  static std::string ansi_colour(int pc_colour);

 private:
  std::string convert(std::string_view cp437) const;
  void write_terminal(std::string_view bytes);

  std::FILE* out_;
  std::FILE* err_;
  bool utf8_;
  bool out_is_terminal_;
  bool err_is_terminal_;
  // The stream that last wrote to a terminal, when what it wrote did not end with a line feed.
  std::FILE* open_terminal_line_ = nullptr;
  std::string terminal_path_;
  int terminal_fd_ = -1;
  bool terminal_tried_ = false;
  bool colour_changed_ = false;
};

}  // namespace mailpal
