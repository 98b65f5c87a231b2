#include "platform/keys/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard.h"

namespace mailpal {
namespace {

// Shown in failure messages: the bytes with Esc and control bytes spelled out.
std::string spelled(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 0x1B)
      s += "\\e";
    else if (b < 0x20 || b >= 0x7F)
      s += "\\x" + std::to_string(b);
    else
      s += c;
  }
  return s;
}

TEST(KeyDecoderTest, TheFirstKeyOfTheBytesAndHowManyItTakes) {
  using namespace key;
  struct Case {
    std::string_view bytes;
    bool more;  // further bytes could still come
    uint16_t code;
    size_t length;  // 0: waits for more
  };
  const Case kCases[] = {
      // Home, End, Insert, Delete, PgUp, PgDn and F1 in the spellings terminals use, whatever
      // TERM says.
      {"\x1b[1~", true, kHome, 4},
      {"\x1b[7~", true, kHome, 4},
      {"\x1b[H", true, kHome, 3},
      {"\x1bOH", true, kHome, 3},
      {"\x1b[4~", true, kEnd, 4},
      {"\x1b[8~", true, kEnd, 4},
      {"\x1b[F", true, kEnd, 3},
      {"\x1bOF", true, kEnd, 3},
      {"\x1b[2~", true, kInsert, 4},
      {"\x1b[3~", true, kDelete, 4},
      {"\x1b[5~", true, kPgUp, 4},
      {"\x1b[6~", true, kPgDn, 4},
      {"\x1bOP", true, kF1, 3},
      {"\x1b[11~", true, kF1, 5},
      {"\x1b[[A", true, kF1, 4},  // the Linux console
      // Cursor keys in both cursor modes, Shift-Tab, the keypad's Enter, more function keys.
      {"\x1b[A", true, kUp, 3},
      {"\x1bOA", true, kUp, 3},
      {"\x1b[B", true, kDown, 3},
      {"\x1bOD", true, kLeft, 3},
      {"\x1b[C", true, kRight, 3},
      {"\x1b[Z", true, kShiftTab, 3},
      {"\x1bOM", true, kEnter, 3},
      {"\x1b[12~", true, kF2, 5},
      {"\x1b[21~", true, kF10, 5},
      {"\x1b[24~", true, kF12, 5},
      // A key's sequence followed by the next keys: only the sequence is taken.
      {"\x1b[1~abc", true, kHome, 4},
      {"\x1b[Ax", true, kUp, 3},
      // Esc alone is Esc once nothing follows; until then it waits.
      {"\x1b", true, 0, 0},
      {"\x1b", false, kEsc, 1},
      {"\x1b\x1b", true, kEsc, 1},  // pressed twice
      {"\x1b\r", true, kEsc, 1},    // then Enter
      // A sequence cut short waits, and is taken whole once nothing more comes.
      {"\x1b[", true, 0, 0},
      {"\x1b[1", true, 0, 0},
      {"\x1b[1", false, kUnknown, 3},
      {"\x1bO", true, 0, 0},
      {"\x1bO", false, kUnknown, 2},
      {"\x1b[[", true, 0, 0},
      // Other sequences are one unknown key, never Esc and letters.
      {"\x1b[1;5A", true, kUnknown, 6},   // Ctrl-Up
      {"\x1b[15;2~x", true, kUnknown, 7},  // Shift-F5
      {"\x1b[200~", true, kUnknown, 6},
      {"\x1b[?1;2c", true, kUnknown, 7},
      {"\x1bOx", true, kUnknown, 3},
      {"\x1b[[Z", true, kUnknown, 4},
      {"\x1bx", true, kUnknown, 2},  // Alt-x
      // A byte that cannot belong starts anew: a control key, or the Esc of the next key.
      {"\x1b[1\x01", true, kUnknown, 3},
      {"\x1b[1\x1b[A", true, kUnknown, 3},
      {"\x1bO\x1b", true, kUnknown, 2},
      {"\x1bO\r", true, kUnknown, 2},
      {"\x1b[[\x1b", true, kUnknown, 3},
      // Plain keys.
      {"\r", true, kEnter, 1},
      {"\n", true, kEnter, 1},
      {"\t", true, kTab, 1},
      {"\x7f", true, kBackspace, 1},
      {"\x08", true, kBackspace, 1},
      {"a", true, chr('a'), 1},
      {" ", true, chr(' '), 1},
      {"~x", true, chr('~'), 1},
      {"\x01", true, 0x0001, 1},  // a control key as its code
      {"", true, 0, 0},
      // UTF-8 characters as their CP437 bytes.
      {"\xc3\xa9", true, 0x82, 2},
      {"\xe2\x96\x92", true, 0xB1, 3},
      {"\xe2\x99\xaa", true, kUnknown, 3},  // CP437 0x0D, which would read as Enter
      {"\xe4\xb8\xad", true, kUnknown, 3},  // not in CP437
      {"\xe2\x8c\x82", true, kUnknown, 3},  // CP437 0x7F
      {"\xc3", true, 0, 0},
      {"\xc3", false, kUnknown, 1},
      {"\xc3" "a", true, kUnknown, 1},
      {"\x80", true, kUnknown, 1},
      {"\xe0\x80\xaf", true, kUnknown, 3},  // an overlong '/'
  };
  KeyDecoder decoder(true);
  for (const Case& c : kCases) {
    EXPECT_EQ(decoder.decode(c.bytes, c.more), (DecodedKey{c.code, c.length}))
        << spelled(c.bytes) << (c.more ? " (more may follow)" : "");
  }
  // Where the terminal does not send UTF-8, a high byte is a Latin-1 character.
  EXPECT_EQ(KeyDecoder(false).decode("\xe9", true), (DecodedKey{0x82, 1}));
}

// Keys of a whole burst of bytes, as the terminal backend takes them: what is in hand, and
// once nothing more comes, the rest.
std::vector<uint16_t> keys_of(const KeyDecoder& decoder, std::string bytes) {
  std::vector<uint16_t> keys;
  for (bool more : {true, false}) {
    for (DecodedKey k; !bytes.empty() && (k = decoder.decode(bytes, more)).length > 0;) {
      keys.push_back(k.code);
      bytes.erase(0, k.length);
    }
  }
  return keys;
}

TEST(KeyDecoderTest, ABurstOfKeysComesApartIntoWholeKeys) {
  using namespace key;
  KeyDecoder decoder(true);
  EXPECT_EQ(keys_of(decoder, "\x1b[1~ab\x1b[1;5D\x1b[3~\xc3\xa9\x1b"),
            (std::vector<uint16_t>{kHome, 'a', 'b', kUnknown, kDelete, 0x82, kEsc}));
  EXPECT_EQ(keys_of(decoder, "\x1b\x1b\x1bOP"), (std::vector<uint16_t>{kEsc, kEsc, kF1}));
}

TEST(KeyDecoderTest, TheTerminalsOwnSequencesAddToTheKnownOnes) {
  using namespace key;
  KeyDecoder decoder(true);
  decoder.add_sequence("\x1b[G", kEnd);
  decoder.add_sequence("\x1b[1~", kF5);  // a known sequence keeps its meaning
  decoder.add_sequence("\x1b[[[q", kF2);
  decoder.add_sequence("\x7f", kDelete);  // not a sequence: plain keys stay as they are
  EXPECT_EQ(decoder.decode("\x1b[G", true), (DecodedKey{kEnd, 3}));
  EXPECT_EQ(decoder.decode("\x1b[1~", true), (DecodedKey{kHome, 4}));
  EXPECT_EQ(decoder.decode("\x1b[[[", true), (DecodedKey{}));
  EXPECT_EQ(decoder.decode("\x1b[[[q", true), (DecodedKey{kF2, 5}));
  EXPECT_EQ(decoder.decode("\x7f", true), (DecodedKey{kBackspace, 1}));
  // Without it, \e[G is an unknown key.
  EXPECT_EQ(KeyDecoder(true).decode("\x1b[G", true), (DecodedKey{kUnknown, 3}));
}

}  // namespace
}  // namespace mailpal
