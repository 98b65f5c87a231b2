#include "platform/keys/key_decoder.h"

#include <iterator>

#include "platform/dos/cp437.h"
#include "platform/keyboard.h"

namespace mailpal {

namespace {

// xterm and its kin in both cursor modes, the VT220 editing keys, rxvt's Home and End, the
// Linux console's F1 to F5.
constexpr KeySequence kKnown[] = {
    {"\x1b[A", key::kUp},       {"\x1bOA", key::kUp},       {"\x1b[B", key::kDown},
    {"\x1bOB", key::kDown},     {"\x1b[C", key::kRight},    {"\x1bOC", key::kRight},
    {"\x1b[D", key::kLeft},     {"\x1bOD", key::kLeft},     {"\x1b[1~", key::kHome},
    {"\x1b[7~", key::kHome},    {"\x1b[H", key::kHome},     {"\x1bOH", key::kHome},
    {"\x1b[4~", key::kEnd},     {"\x1b[8~", key::kEnd},     {"\x1b[F", key::kEnd},
    {"\x1bOF", key::kEnd},      {"\x1b[2~", key::kInsert},  {"\x1b[3~", key::kDelete},
    {"\x1b[5~", key::kPgUp},    {"\x1b[6~", key::kPgDn},    {"\x1b[Z", key::kShiftTab},
    {"\x1bOM", key::kEnter},    {"\x1bOP", key::kF1},       {"\x1b[11~", key::kF1},
    {"\x1b[[A", key::kF1},      {"\x1bOQ", key::kF2},       {"\x1b[12~", key::kF2},
    {"\x1b[[B", key::kF2},      {"\x1bOR", key::kF3},       {"\x1b[13~", key::kF3},
    {"\x1b[[C", key::kF3},      {"\x1bOS", key::kF4},       {"\x1b[14~", key::kF4},
    {"\x1b[[D", key::kF4},      {"\x1b[15~", key::kF5},     {"\x1b[[E", key::kF5},
    {"\x1b[17~", key::kF6},     {"\x1b[18~", key::kF7},     {"\x1b[19~", key::kF8},
    {"\x1b[20~", key::kF9},     {"\x1b[21~", key::kF10},    {"\x1b[23~", key::kF11},
    {"\x1b[24~", key::kF12},
};

constexpr uint8_t kEscByte = 0x1B;

bool in(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }

// A key whose byte is below 0x80.
uint16_t ascii_key(uint8_t b) {
  switch (b) {
    case '\r':
    case '\n':
      return key::kEnter;
    case '\t':
      return key::kTab;
    case 8:
    case 127:
      return key::kBackspace;
    default:
      return b;  // printable, or a control key as its code
  }
}

// A character typed: its CP437 byte, unless that byte would read as a control key (CP437
// shows glyphs such as U+266A at 0x0D, the code of Enter) or CP437 lacks it.
uint16_t character_key(char32_t c) {
  auto byte = unicode_to_cp437(c);
  if (!byte || *byte < 0x20 || *byte == 0x7F) return key::kUnknown;
  return *byte;
}

// How a sequence stands against the input: the input holds it whole, or only its start.
enum class Match { kNone, kWhole, kStart };
Match match(std::string_view sequence, std::string_view input) {
  if (input.starts_with(sequence)) return Match::kWhole;
  if (sequence.starts_with(input)) return Match::kStart;
  return Match::kNone;
}

}  // namespace

std::span<const KeySequence> known_key_sequences() { return kKnown; }

void KeyDecoder::add_sequence(std::string bytes, uint16_t code) {
  if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != kEscByte) return;
  added_.emplace_back(std::move(bytes), code);
}

DecodedKey KeyDecoder::decode(std::string_view input, bool more_may_follow) const {
  if (input.empty()) return {};
  const uint8_t b = static_cast<uint8_t>(input[0]);
  if (b == kEscByte) return decode_escape(input, more_may_follow);
  if (b < 0x80) return {ascii_key(b), 1};
  if (!utf8_) return {character_key(b), 1};
  return decode_utf8(input, more_may_follow);
}

DecodedKey KeyDecoder::decode_escape(std::string_view input, bool more) const {
  const size_t size = input.size();
  // Esc alone: the key itself, once no sequence follows it.
  if (size == 1) return more ? DecodedKey{} : DecodedKey{key::kEsc, 1};

  bool started = false;
  for (const KeySequence& s : kKnown) {
    Match m = match(s.bytes, input);
    if (m == Match::kWhole) return {s.code, s.bytes.size()};
    started = started || m == Match::kStart;
  }
  for (const auto& [bytes, code] : added_) {
    Match m = match(bytes, input);
    if (m == Match::kWhole) return {code, bytes.size()};
    started = started || m == Match::kStart;
  }
  if (started && more) return {};

  const uint8_t second = static_cast<uint8_t>(input[1]);
  // Esc before another Esc, a control key or a non-ASCII byte: two keys.
  if (!in(second, 0x20, 0x7E)) return {key::kEsc, 1};
  // The unknown sequences are taken whole: Esc and one character (Alt and a key); Esc O and
  // one character; the Linux console's Esc [ [ and one character; and Esc [, its parameter
  // and intermediate bytes and one final byte. A byte that cannot belong ends it before.
  size_t end = 2;
  if (second == 'O') {
    if (size > 2 && !in(static_cast<uint8_t>(input[2]), 0x20, 0x7E)) return {key::kUnknown, 2};
    end = 3;
  } else if (second == '[') {
    if (size > 2 && input[2] == '[') {
      if (size > 3 && !in(static_cast<uint8_t>(input[3]), 0x20, 0x7E)) return {key::kUnknown, 3};
      end = 4;
    } else {
      while (end < size && in(static_cast<uint8_t>(input[end]), 0x30, 0x3F)) ++end;
      while (end < size && in(static_cast<uint8_t>(input[end]), 0x20, 0x2F)) ++end;
      if (end < size) {
        if (in(static_cast<uint8_t>(input[end]), 0x40, 0x7E)) ++end;
        return {key::kUnknown, end};
      }
      end = size + 1;  // not ended yet
    }
  }
  if (end <= size) return {key::kUnknown, end};
  return more ? DecodedKey{} : DecodedKey{key::kUnknown, size};
}

DecodedKey KeyDecoder::decode_utf8(std::string_view input, bool more) const {
  const uint8_t lead = static_cast<uint8_t>(input[0]);
  size_t length = 0;
  char32_t c = 0;
  if (in(lead, 0xC2, 0xDF)) {
    length = 2;
    c = lead & 0x1F;
  } else if (in(lead, 0xE0, 0xEF)) {
    length = 3;
    c = lead & 0x0F;
  } else if (in(lead, 0xF0, 0xF4)) {
    length = 4;
    c = lead & 0x07;
  } else {
    return {key::kUnknown, 1};  // a stray continuation byte or no UTF-8 lead at all
  }
  for (size_t i = 1; i < length; ++i) {
    if (i == input.size()) return more ? DecodedKey{} : DecodedKey{key::kUnknown, i};
    const uint8_t b = static_cast<uint8_t>(input[i]);
    if (!in(b, 0x80, 0xBF)) return {key::kUnknown, i};  // cut short: the next byte starts anew
    c = (c << 6) | (b & 0x3F);
  }
  const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return {key::kUnknown, length};
  return {character_key(c), length};
}

}  // namespace mailpal
