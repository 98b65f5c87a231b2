// The BIOS keyboard: keys as 16-bit codes, scan code in the high byte and character in the low
// byte. The terminal's decoder (key_decoder.h) turns terminal input into these; ScriptedKeyboard
// (fake_keyboard.h) plays a list of keys for tests and fails the test when it runs out instead
// of waiting.
#pragma once

#include <cstdint>

namespace mailpal {

namespace key {
// Every key the programs tell apart, as the BIOS codes them; the terminal's decoder
// (key_decoder.h) produces only these, the printable characters and kUnknown.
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
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kPgUp = 0x4900;
constexpr uint16_t kPgDn = 0x5100;
constexpr uint16_t kInsert = 0x5200;
constexpr uint16_t kDelete = 0x5300;
constexpr uint16_t kF1 = 0x3B00;
constexpr uint16_t kF2 = 0x3C00;
constexpr uint16_t kF3 = 0x3D00;
constexpr uint16_t kF4 = 0x3E00;
constexpr uint16_t kF5 = 0x3F00;
constexpr uint16_t kF6 = 0x4000;
constexpr uint16_t kF7 = 0x4100;
constexpr uint16_t kF8 = 0x4200;
constexpr uint16_t kF9 = 0x4300;
constexpr uint16_t kF10 = 0x4400;
constexpr uint16_t kF11 = 0x8500;
constexpr uint16_t kF12 = 0x8600;
// What stands for a key the PC keyboard has no code for (a character outside CP437, a
// function key of the terminal's own): an extended key no one handles, so entry fields refuse
// it and menus pass over it.
constexpr uint16_t kUnknown = 0xFF00;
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
