// The BIOS keyboard: keys as 16-bit codes, scan code in the high byte and character in the low
// byte. Terminal (terminal.h) decodes terminal input into these; ScriptedKeyboard (fake_keyboard.h)
// plays a list of keys for tests and fails the test when it runs out instead of waiting.
#pragma once

#include <cstdint>

namespace mailpal {

namespace key {
constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEsc = 0x011B;
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kShiftTab = 0x0F00;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kDelete = 0x5300;
constexpr uint16_t kF1 = 0x3B00;
// A printable key: the character in the low byte (scan code left 0).
constexpr uint16_t chr(uint8_t c) { return c; }
}  // namespace key

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // BIOS keyboard status: is a key waiting?
  virtual bool key_waiting() = 0;
  // BIOS keyboard read: waits for a key and takes it.
  virtual uint16_t read_key() = 0;
  // Discards every key waiting.
  virtual void flush() = 0;
};

}  // namespace mailpal
