// The key events of the Windows console as BIOS key codes. A key-down event carries the key's
// virtual-key code, the PC scan code and the character it types. The keys without a character
// (cursor, editing and function keys) are known by their scan code, which is the BIOS code's
// high byte already, or by their virtual key where the scan code is missing. A character is
// handed on as UTF-8 to the KeyDecoder, so that a console which passes the bytes of an escape
// sequence on as characters still gives the key. (Wine's console on a Unix terminal reads the
// sequences itself, and knows Home and End only as Esc [ H and Esc [ F: their VT220 forms
// Esc [ 1 ~ and Esc [ 4 ~ come as an event of no key at all, which is key::kUnknown.) A pure
// function, so that it is tested on every host; the Win32 backend (win32_terminal.cc) feeds
// it.
#pragma once

#include <cstdint>
#include <string>

namespace mailpal {

struct ConsoleKeyEvent {
  uint16_t virtual_key = 0;
  uint16_t scan_code = 0;
  char16_t character = 0;  // UTF-16 code unit; 0 for none
  bool shift = false;
};

// What one key-down event gives: a BIOS code at once (code != 0), characters for the key
// decoder (text), or nothing at all (a modifier key alone).
struct ConsoleKeyInput {
  uint16_t code = 0;
  std::string text;
  bool operator==(const ConsoleKeyInput&) const = default;
};

ConsoleKeyInput console_key_input(const ConsoleKeyEvent& event);

}  // namespace mailpal
