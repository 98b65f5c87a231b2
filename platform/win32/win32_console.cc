#include "platform/win32/win32_console.h"

#include <windows.h>

#include "platform/win32/win32_text.h"

namespace mailpal {
namespace {

constexpr size_t kBufferSize = 8192;

bool is_console(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Text for a console window: control bytes (CR, LF, BEL) stay controls; everything else is
// the character the PC shows.
std::wstring console_text(std::string_view cp437) {
  std::wstring wide = wide_from_cp437(cp437);
  for (size_t i = 0; i < cp437.size(); ++i) {
    if (static_cast<uint8_t>(cp437[i]) == 0x7F) wide[i] = 0x2302;
  }
  return wide;
}

void write_raw(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD done = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) ||
        done == 0) {
      return;  // a closed pipe or a full disk: the messages are lost, the run goes on
    }
    bytes.remove_prefix(done);
  }
}

void write_console(HANDLE h, std::string_view cp437) {
  std::wstring wide = console_text(cp437);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD done = 0;
    if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(rest.size()), &done, nullptr) ||
        done == 0) {
      return;
    }
    rest.remove_prefix(done);
  }
}

// The console window even when standard output is redirected; nullptr without one.
HANDLE open_console_window() {
  HANDLE h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  if (!is_console(h)) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

}  // namespace

Win32Console::Win32Console()
    : Win32Console(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE),
                   open_console_window()) {
  owns_screen_ = screen_ != nullptr;
}

Win32Console::Win32Console(void* out, void* err, void* screen)
    : out_(out),
      err_(err),
      screen_(screen),
      out_console_(is_console(static_cast<HANDLE>(out))),
      err_console_(is_console(static_cast<HANDLE>(err))) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (screen_ && GetConsoleScreenBufferInfo(static_cast<HANDLE>(screen_), &info)) {
    original_attributes_ = info.wAttributes;
  }
}

Win32Console::~Win32Console() {
  flush();
  if (screen_ && colour_changed_) {
    SetConsoleTextAttribute(static_cast<HANDLE>(screen_), original_attributes_);
  }
  if (owns_screen_) CloseHandle(static_cast<HANDLE>(screen_));
}

void Win32Console::write(void* handle, bool console, std::string_view cp437) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  if (console) {
    write_console(static_cast<HANDLE>(handle), cp437);
  } else {
    write_raw(static_cast<HANDLE>(handle), cp437);
  }
}

void Win32Console::out(std::string_view cp437) {
  if (out_console_) {
    write(out_, true, cp437);
    if (!cp437.empty()) open_console_line_ = cp437.back() == '\n' ? nullptr : out_;
    return;
  }
  pending_.append(cp437);
  if (pending_.size() >= kBufferSize) flush();
}

void Win32Console::err(std::string_view cp437) {
  flush();
  write(err_, err_console_, cp437);
  if (err_console_ && !cp437.empty()) {
    open_console_line_ = cp437.back() == '\n' ? nullptr : err_;
  }
}

void Win32Console::end_output() {
  if (open_console_line_ == nullptr) return;
  write(open_console_line_, true, "\n");
  open_console_line_ = nullptr;
}

void Win32Console::flush() {
  if (pending_.empty()) return;
  write(out_, false, pending_);
  pending_.clear();
}

void Win32Console::screen_clear() {
  if (!screen_) return;
  flush();
  HANDLE h = static_cast<HANDLE>(screen_);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(h, &info)) return;
  // The visible window is what a DOS screen was; the scrollback above it stays.
  const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
    const COORD at{info.srWindow.Left, row};
    DWORD done = 0;
    FillConsoleOutputCharacterW(h, L' ', static_cast<DWORD>(width), at, &done);
    FillConsoleOutputAttribute(h, info.wAttributes, static_cast<DWORD>(width), at, &done);
  }
  SetConsoleCursorPosition(h, COORD{info.srWindow.Left, info.srWindow.Top});
}

void Win32Console::screen_colour(int pc_colour) {
  if (!screen_) return;
  flush();
  const int c = pc_colour & 15;
  // Light grey is the PC's normal text colour: the window's own colours stand for it.
  const auto attributes =
      c == 7 ? original_attributes_
             : static_cast<unsigned short>((original_attributes_ & 0xF0) | c);
  SetConsoleTextAttribute(static_cast<HANDLE>(screen_), attributes);
  colour_changed_ = c != 7;
}

void Win32Console::screen_write(std::string_view cp437) {
  if (!screen_) return;
  flush();
  write_console(static_cast<HANDLE>(screen_), cp437);
}

}  // namespace mailpal
