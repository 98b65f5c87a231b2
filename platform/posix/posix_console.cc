#include "platform/posix/posix_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <utility>

#include "platform/dos/cp437.h"

namespace mailpal {

PosixConsole::PosixConsole() : PosixConsole(stdout, stderr, locale_is_utf8(), "/dev/tty") {}

PosixConsole::PosixConsole(std::FILE* out, std::FILE* err, bool utf8, std::string terminal_path)
    : out_(out),
      err_(err),
      utf8_(utf8),
      out_is_terminal_(isatty(fileno(out)) == 1),
      err_is_terminal_(isatty(fileno(err)) == 1),
      terminal_path_(std::move(terminal_path)) {}

PosixConsole::~PosixConsole() {
  flush();
  if (terminal_fd_ >= 0) {
    if (colour_changed_) write_terminal("\x1b[0m");
    close(terminal_fd_);
  }
}

bool PosixConsole::locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

std::string PosixConsole::ansi_colour(int pc_colour) {
  // PC colour bits are blue, green, red; ANSI numbers them red, green, blue.
  static const char kAnsi[] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  const int c = pc_colour & 15;
  // Light grey is the PC's normal text colour: the terminal's own normal colours stand for it,
  // so the messages that follow the banner stay readable on a light background too.
  if (c == 7) return "\x1b[0m";
  std::string seq = c < 8 ? "\x1b[0;30m" : "\x1b[0;90m";
  seq[5] = kAnsi[c & 7];
  return seq;
}

std::string PosixConsole::convert(std::string_view cp437) const {
  return utf8_ ? cp437_to_utf8(cp437) : std::string(cp437);
}

void PosixConsole::out(std::string_view cp437) {
  const std::string bytes = convert(cp437);
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
  if (out_is_terminal_) {
    std::fflush(out_);
    if (!bytes.empty()) open_terminal_line_ = bytes.back() == '\n' ? nullptr : out_;
  }
}

void PosixConsole::err(std::string_view cp437) {
  std::fflush(out_);
  const std::string bytes = convert(cp437);
  std::fwrite(bytes.data(), 1, bytes.size(), err_);
  std::fflush(err_);
  if (err_is_terminal_ && !bytes.empty()) {
    open_terminal_line_ = bytes.back() == '\n' ? nullptr : err_;
  }
}

void PosixConsole::end_output() {
  if (open_terminal_line_ == nullptr) return;
  std::fputc('\n', open_terminal_line_);
  std::fflush(open_terminal_line_);
  open_terminal_line_ = nullptr;
}

void PosixConsole::flush() {
  std::fflush(out_);
  std::fflush(err_);
}

void PosixConsole::screen_clear() { write_terminal("\x1b[2J\x1b[H"); }

void PosixConsole::screen_colour(int pc_colour) {
  write_terminal(ansi_colour(pc_colour));
  colour_changed_ = (pc_colour & 15) != 7;
}

void PosixConsole::screen_write(std::string_view cp437) { write_terminal(convert(cp437)); }

void PosixConsole::write_terminal(std::string_view bytes) {
  if (!terminal_tried_) {
    terminal_tried_ = true;
    if (!terminal_path_.empty()) {
      // O_NOCTTY: a run without a controlling terminal must not acquire one by opening it.
      terminal_fd_ = open(terminal_path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
  }
  if (terminal_fd_ < 0) return;
  // Whatever went to standard output before shows before the screen changes.
  std::fflush(out_);
  while (!bytes.empty()) {
    // A write blocked by a stopped terminal (XOFF) ends on a signal and is not retried, so
    // the signal can end the run.
    const ssize_t n = write(terminal_fd_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace mailpal
