#include "platform/win32/win32_terminal.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/keys/console_key.h"
#include "platform/dos/cp437.h"
#include "platform/win32/win32_text.h"

namespace mailpal {

namespace {

Win32Terminal* g_open = nullptr;

// A console that makes its key events up from a Unix terminal's bytes makes those of one
// sequence at once; a lone Esc is known for what it is after this long without more.
constexpr DWORD kSequenceWaitMs = 25;

void restore_at_exit() {
  if (g_open) g_open->restore();
}

BOOL WINAPI on_console_event(DWORD event) {
  // The console as it was, then the default course: the program ends.
  if (is_stop_console_event(event) && g_open) g_open->restore();
  return FALSE;
}

Error console_error(int code, std::string reason) { return Error{code, std::move(reason)}; }

}  // namespace

Result<std::unique_ptr<Win32Terminal>> Win32Terminal::open() {
  if (g_open) return console_error(EBUSY, "the terminal is already in use");
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD in_mode = 0, out_mode = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE || out == nullptr ||
      out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &in_mode) ||
      !GetConsoleMode(out, &out_mode))
    return console_error(ENOTTY, "standard input and output must be a terminal");

  HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return last_win32_error();
  // 80x25, or 80x24 where the console's window is smaller: a buffer taller than the window
  // would scroll its top off a console drawn on a terminal of 24 rows (wine's), and the PC's
  // last row, the rule or a help line, then takes the place of the 24th as on a Unix terminal.
  CONSOLE_SCREEN_BUFFER_INFO window_info{};
  int rows = kScreenRows;
  if (GetConsoleScreenBufferInfo(out, &window_info) &&
      window_info.srWindow.Bottom - window_info.srWindow.Top + 1 < kScreenRows)
    rows = kScreenRows - 1;
  SetConsoleScreenBufferSize(buffer, COORD{kScreenCols, static_cast<SHORT>(rows)});
  const SMALL_RECT window{0, 0, kScreenCols - 1, static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(buffer, TRUE, &window);
  if (!SetConsoleActiveScreenBuffer(buffer)) {
    Error e = last_win32_error();
    CloseHandle(buffer);
    return e;
  }
  // Keys as they are pressed: no line editing, no echo, Ctrl+C a key like the others, no
  // mouse or quick-edit selection.
  SetConsoleMode(in, ENABLE_EXTENDED_FLAGS);

  std::unique_ptr<Win32Terminal> t(new Win32Terminal());
  t->input_ = in;
  t->original_ = out;
  t->buffer_ = buffer;
  t->input_mode_ = in_mode;
  t->rows_ = rows;
  g_open = t.get();
  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(restore_at_exit) == 0;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  return t;
}

Win32Terminal::~Win32Terminal() { restore(); }

void Win32Terminal::restore() {
  if (!buffer_) return;
  // Blank first: a console drawn on a Unix terminal (wine's) shows the other buffer only where
  // it writes next, and would leave the setup screen standing around the last words.
  HANDLE ours = static_cast<HANDLE>(buffer_);
  DWORD done = 0;
  FillConsoleOutputAttribute(ours, 0x07, kScreenRows * kScreenCols, COORD{0, 0}, &done);
  FillConsoleOutputCharacterW(ours, L' ', kScreenRows * kScreenCols, COORD{0, 0}, &done);
  SetConsoleCursorPosition(ours, COORD{0, 0});
  SetConsoleActiveScreenBuffer(static_cast<HANDLE>(original_));
  SetConsoleMode(static_cast<HANDLE>(input_), input_mode_);
  CloseHandle(static_cast<HANDLE>(buffer_));
  buffer_ = nullptr;
  SetConsoleCtrlHandler(on_console_event, FALSE);
  if (g_open == this) g_open = nullptr;
}

void Win32Terminal::write_last_words(std::string_view cp437) {
  HANDLE out = static_cast<HANDLE>(original_);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const bool known = GetConsoleScreenBufferInfo(out, &info);
  SetConsoleTextAttribute(out, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY);
  const std::wstring text = wide_from_cp437(cp437);
  DWORD done = 0;
  WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  SetConsoleTextAttribute(out, known ? info.wAttributes : 0x07);
  WriteConsoleW(out, L"\r\n", 2, &done, nullptr);
}

void Win32Terminal::refresh() {
  if (!buffer_) return;
  HANDLE out = static_cast<HANDLE>(buffer_);
  // The rows from the first that changed to the last that changed, in one write; row r of the
  // console shows the PC row pc_row_shown names.
  int first = rows_, last = -1;
  for (int r = 0; r < rows_; ++r) {
    const int pc = pc_row_shown(*this, r, rows_);
    for (int c = 0; c < kScreenCols; ++c) {
      if (shown_.changed(r, c, at(pc, c))) {
        first = std::min(first, r);
        last = std::max(last, r);
        break;
      }
    }
  }
  if (last >= first) {
    CHAR_INFO cells[kScreenRows * kScreenCols];
    for (int r = first; r <= last; ++r) {
      const int pc = pc_row_shown(*this, r, rows_);
      for (int c = 0; c < kScreenCols; ++c) {
        const Cell& cell = at(pc, c);
        CHAR_INFO& ci = cells[(r - first) * kScreenCols + c];
        ci.Char.UnicodeChar = static_cast<WCHAR>(cp437_to_unicode(cell.ch));
        ci.Attributes = cell.attr;
        shown_.shown(r, c, cell);
      }
    }
    SMALL_RECT region{0, static_cast<SHORT>(first), kScreenCols - 1, static_cast<SHORT>(last)};
    WriteConsoleOutputW(out, cells, COORD{kScreenCols, static_cast<SHORT>(last - first + 1)},
                        COORD{0, 0}, &region);
    shown_.all_known();
  }
  SetConsoleCursorPosition(out, COORD{static_cast<SHORT>(cursor_col()),
                                      static_cast<SHORT>(std::min(cursor_row(), rows_ - 1))});
}

void Win32Terminal::beep() {
  if (!buffer_) return;
  DWORD done = 0;
  WriteConsoleW(static_cast<HANDLE>(buffer_), L"\a", 1, &done, nullptr);
}

bool Win32Terminal::decode_pending(bool more_may_follow) {
  while (!text_.empty()) {
    const DecodedKey k = decoder_.decode(text_, more_may_follow);
    if (k.length == 0) break;
    text_.erase(0, k.length);
    pending_.push_back(k.code);
  }
  return !pending_.empty();
}

bool Win32Terminal::take_events(bool wait) {
  HANDLE in = static_cast<HANDLE>(input_);
  for (;;) {
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(in, &count)) count = 0;
    if (count == 0) {
      if (!text_.empty()) {
        // The start of a sequence: its rest comes at once, or it was the key alone.
        if (WaitForSingleObject(in, kSequenceWaitMs) == WAIT_OBJECT_0) continue;
        decode_pending(false);
        return true;
      }
      if (!pending_.empty()) return true;
      if (!wait) return false;
      if (WaitForSingleObject(in, INFINITE) != WAIT_OBJECT_0) {
        restore();
        std::exit(1);
      }
      continue;
    }
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(in, records, std::min<DWORD>(count, 64), &got)) {
      restore();
      std::exit(1);
    }
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
      if (!k.bKeyDown) continue;
      ConsoleKeyEvent e;
      e.virtual_key = k.wVirtualKeyCode;
      e.scan_code = k.wVirtualScanCode;
      e.character = static_cast<char16_t>(k.uChar.UnicodeChar);
      e.shift = (k.dwControlKeyState & SHIFT_PRESSED) != 0;
      const ConsoleKeyInput key = console_key_input(e);
      for (WORD n = 0; n < std::max<WORD>(k.wRepeatCount, 1); ++n) {
        if (key.code != 0) {
          decode_pending(false);
          pending_.push_back(key.code);
        } else {
          text_ += key.text;
        }
      }
    }
    decode_pending(true);
  }
}

bool Win32Terminal::key_waiting() { return !pending_.empty() || take_events(false); }

uint16_t Win32Terminal::read_key() {
  while (pending_.empty()) take_events(true);
  const uint16_t code = pending_.front();
  pending_.pop_front();
  return code;
}

void Win32Terminal::flush() {
  take_events(false);
  pending_.clear();
  text_.clear();
}

}  // namespace mailpal
