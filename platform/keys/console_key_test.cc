/*
 * Checks console_key_input in two steps: first alone, one event against one expected result, then
 * joined to KeyDecoder. The second step gathers the text of several character-only events into one
 * string and decodes it, so it fails if the two disagree on the bytes passed between them.
 */
#include "platform/keys/console_key.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keys/key_decoder.h"
#include "platform/keyboard.h"

namespace mailpal {
namespace {

struct KeyCase {
  const char* what;
  // Filled by position in the table below: virtual key, scan code, character, shift.
  ConsoleKeyEvent event;
  ConsoleKeyInput expected;
};

TEST(ConsoleKeyTest, KeyDownEventsBecomeBiosCodesOrCharacters) {
  const KeyCase cases[] = {
      {"Up by its scan code", {0x26, 0x48, 0, false}, {key::kUp, ""}},
      {"keypad 8 with Num Lock off: the scan code, not the virtual key", {0x68, 0x48, 0, false},
       {key::kUp, ""}},
      {"Home made up from a terminal: no scan code", {0x24, 0, 0, false}, {key::kHome, ""}},
      {"End made up from a terminal", {0x23, 0, 0, false}, {key::kEnd, ""}},
      {"Delete", {0x2E, 0x53, 0, false}, {key::kDelete, ""}},
      {"PgDn", {0x22, 0x51, 0, false}, {key::kPgDn, ""}},
      {"F1", {0x70, 0x3B, 0, false}, {key::kF1, ""}},
      {"F10", {0x79, 0x44, 0, false}, {key::kF10, ""}},
      {"F11: its BIOS code is not its scan code", {0x7A, 0x57, 0, false}, {key::kF11, ""}},
      {"F12", {0x7B, 0x58, 0, false}, {key::kF12, ""}},
      {"Shift+Tab, which types a tab", {0x09, 0x0F, u'\t', true}, {key::kShiftTab, ""}},
      {"Tab goes to the decoder", {0x09, 0x0F, u'\t', false}, {0, "\t"}},
      {"Enter", {0x0D, 0x1C, u'\r', false}, {0, "\r"}},
      {"Esc with its character", {0x1B, 0x01, 0x1B, false}, {key::kEsc, ""}},
      {"Esc without one, as wine gives it", {0x1B, 0x01, 0, false}, {key::kEsc, ""}},
      {"an Esc character of no key starts a sequence", {0, 0, 0x1B, false}, {0, "\x1b"}},
      {"an event of no key and no character", {0, 0, 0, false}, {key::kUnknown, ""}},
      {"a letter", {0x41, 0x1E, u'a', false}, {0, "a"}},
      {"a shifted letter", {0x41, 0x1E, u'A', true}, {0, "A"}},
      {"a character of CP437's upper half as UTF-8", {0xDE, 0x28, u'\u00E4', false},
       {0, "\xC3\xA4"}},
      {"a three-byte character", {0, 0, u'\u2591', false}, {0, "\xE2\x96\x91"}},
      {"half of a surrogate pair", {0, 0, static_cast<char16_t>(0xD83D), false},
       {key::kUnknown, ""}},
      {"Shift alone", {0x10, 0x2A, 0, true}, {0, ""}},
      {"Ctrl alone", {0x11, 0x1D, 0, false}, {0, ""}},
      {"Caps Lock", {0x14, 0x3A, 0, false}, {0, ""}},
      {"a key of no PC code (Pause)", {0x13, 0x45, 0, false}, {key::kUnknown, ""}},
  };
  for (const KeyCase& c : cases) {
    // The defaulted equality compares both members, so a row expecting code 0 also pins the exact
    // text. Shift alone gives neither, while Pause, whose scan code 0x45 is not in the table and
    // whose virtual key 0x13 is no modifier, gives key::kUnknown.
    EXPECT_EQ(console_key_input(c.event), c.expected) << c.what;
  }
}

// The characters a console hands on one event at a time add up to what the decoder reads as
// one key: a Unix terminal's Home and End come as Esc [ H and Esc [ F.
TEST(ConsoleKeyTest, SequencesPassedOnAsCharactersDecodeAsTheirKeys) {
  struct Case {
    const char16_t* chars;
    uint16_t code;
  };
  const Case cases[] = {
      {u"\x1b[H", key::kHome}, {u"\x1b[F", key::kEnd}, {u"\x1bOH", key::kHome},
      {u"\x1b[3~", key::kDelete}, {u"\u00e4", 0x84},
  };
  // Must be true because console_key_input writes UTF-8: U+00E4 arrives as C3 A4 and decodes to
  // 0x84, whereas a Latin-1 decoder would take C3 as a key by itself.
  const KeyDecoder decoder(true);
  for (const Case& c : cases) {
    std::string text;
    for (const char16_t* p = c.chars; *p; ++p) {
      // The virtual key stays 0. With 0x1B there, the Esc character would come back as key::kEsc
      // with empty text, and the sequence would lose its first byte.
      ConsoleKeyEvent e;
      e.character = *p;
      text += console_key_input(e).text;
    }
    const DecodedKey k = decoder.decode(text, false);
    EXPECT_EQ(k.code, c.code) << text;
    // One key must use up everything gathered, such as all four bytes of Esc [ 3 ~, leaving
    // nothing to be read as further keys.
    EXPECT_EQ(k.length, text.size()) << text;
  }
}

}  // namespace
}  // namespace mailpal
