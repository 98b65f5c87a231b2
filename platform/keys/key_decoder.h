// Turns the bytes a terminal sends for its keys into the BIOS key codes of keyboard.h, as a
// pure function over bytes so that any backend that receives terminal sequences can use it.
// The common sequences of Home, End, Insert, Delete, PgUp, PgDn, the cursor and function keys
// are known whatever the terminal's description says (TERM is often wrong inside tmux or
// screen); an escape sequence of any other key is taken whole as one unknown key, never as
// Esc followed by letters; UTF-8 (or Latin-1) characters become their CP437 byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mailpal {

// One key taken from the front of the input.
struct DecodedKey {
  uint16_t code = 0;  // a key:: code, a character, or key::kUnknown
  size_t length = 0;  // bytes it took; 0 while the bytes are only the start of a key
  bool operator==(const DecodedKey&) const = default;
};

// A sequence known whatever the terminal says, and its key.
struct KeySequence {
  std::string_view bytes;
  uint16_t code;
};
std::span<const KeySequence> known_key_sequences();

class KeyDecoder {
 public:
  // utf8: the terminal sends UTF-8; otherwise a byte of 0x80 and up is a Latin-1 character.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Also reads bytes (which must start with Esc) as code: what the terminal's description
  // says a key sends. The known sequences keep their meaning.
  void add_sequence(std::string bytes, uint16_t code);

  // The key at the front of input (empty input gives length 0). more_may_follow tells that
  // further bytes could still arrive: a terminal sends a key's sequence at once, so the caller
  // passes true for the bytes in hand and false once a short wait brought nothing more. Then
  // a lone Esc is the Esc key and a sequence cut short is taken whole as key::kUnknown; before
  // that both give length 0.
  DecodedKey decode(std::string_view input, bool more_may_follow) const;

 private:
  DecodedKey decode_escape(std::string_view input, bool more_may_follow) const;
  DecodedKey decode_utf8(std::string_view input, bool more_may_follow) const;

  bool utf8_;
  std::vector<std::pair<std::string, uint16_t>> added_;
};

}  // namespace mailpal
