#include "platform/keys/console_key.h"

#include <algorithm>
#include <iterator>

#include "platform/keyboard.h"

namespace mailpal {

namespace {

// A key without a character: its PC scan code, its virtual-key code, its BIOS code.
struct NamedKey {
  uint16_t scan;
  uint16_t virtual_key;
  uint16_t code;
};

// The virtual-key codes are the system's documented values.
constexpr NamedKey kNamedKeys[] = {
    {0x48, 0x26, key::kUp},     {0x50, 0x28, key::kDown},   {0x4B, 0x25, key::kLeft},
    {0x4D, 0x27, key::kRight},  {0x47, 0x24, key::kHome},   {0x4F, 0x23, key::kEnd},
    {0x49, 0x21, key::kPgUp},   {0x51, 0x22, key::kPgDn},   {0x52, 0x2D, key::kInsert},
    {0x53, 0x2E, key::kDelete}, {0x3B, 0x70, key::kF1},     {0x3C, 0x71, key::kF2},
    {0x3D, 0x72, key::kF3},     {0x3E, 0x73, key::kF4},     {0x3F, 0x74, key::kF5},
    {0x40, 0x75, key::kF6},     {0x41, 0x76, key::kF7},     {0x42, 0x77, key::kF8},
    {0x43, 0x78, key::kF9},     {0x44, 0x79, key::kF10},    {0x57, 0x7A, key::kF11},
    {0x58, 0x7B, key::kF12},
};

constexpr uint16_t kVkTab = 0x09;
constexpr uint16_t kVkEscape = 0x1B;

// Shift, Ctrl, Alt, Caps Lock, the Windows and menu keys, Num Lock, Scroll Lock: pressed alone
// they are no key of the PC's.
bool modifier(uint16_t vk) {
  return (vk >= 0x10 && vk <= 0x12) || vk == 0x14 || (vk >= 0x5B && vk <= 0x5D) || vk == 0x90 ||
         vk == 0x91 || (vk >= 0xA0 && vk <= 0xA5);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

ConsoleKeyInput console_key_input(const ConsoleKeyEvent& event) {
  if (event.virtual_key == kVkTab && event.shift) return {key::kShiftTab, {}};
  // The Esc key is the key itself, with its character or without (wine's console, having read
  // a terminal's lone Esc byte, gives none); only an Esc character without the key, as a
  // console hands on the bytes of a sequence it does not know, starts a sequence.
  if (event.virtual_key == kVkEscape) return {key::kEsc, {}};
  if (event.character != 0) {
    // A surrogate half stands for a character beyond the BMP, which CP437 lacks.
    if (event.character >= 0xD800 && event.character <= 0xDFFF) return {key::kUnknown, {}};
    ConsoleKeyInput in;
    append_utf8(in.text, event.character);
    return in;
  }
  // The scan code decides where there is one: the virtual key of a cursor key depends on Num
  // Lock on the keypad.
  const NamedKey* found = nullptr;
  if (event.scan_code != 0) {
    found = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                         [&](const NamedKey& k) { return k.scan == event.scan_code; });
  } else {
    found = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                         [&](const NamedKey& k) { return k.virtual_key == event.virtual_key; });
  }
  if (found != std::end(kNamedKeys)) return {found->code, {}};
  if (modifier(event.virtual_key)) return {};
  return {key::kUnknown, {}};
}

}  // namespace mailpal
