// The terminal's key decoder on arbitrary bytes, as the terminal backend takes them: with more
// bytes possibly coming and once no more come. Checks what the backend relies on: each key
// takes at least one byte once no more come and never more than there are; a key taken while
// more may come is the one the end of the wait would give; a key never swallows an Esc after
// its first byte (the next key's); Esc is only ever a lone Esc byte; every code is a key of
// the table, a character or the unknown key.
//
// Input: first byte's low bit = the terminal sends UTF-8; the rest is the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/keys/key_decoder.h"
#include "platform/keyboard.h"

namespace mailpal::fuzz {
namespace {

bool known_code(uint16_t code) {
  if (code < 0x100) return code != 0x7F;  // a character or a control key's code
  static constexpr uint16_t kKeys[] = {
      key::kEnter, key::kEsc,  key::kTab,   key::kShiftTab, key::kBackspace, key::kUp,
      key::kDown,  key::kLeft, key::kRight, key::kHome,     key::kEnd,       key::kPgUp,
      key::kPgDn,  key::kInsert, key::kDelete, key::kF1, key::kF2, key::kF3, key::kF4,
      key::kF5,    key::kF6,   key::kF7,    key::kF8,       key::kF9,        key::kF10,
      key::kF11,   key::kF12,  key::kUnknown};
  for (uint16_t k : kKeys)
    if (code == k) return true;
  return false;
}

}  // namespace
}  // namespace mailpal::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mailpal;
  using namespace mailpal::fuzz;
  if (size < 1) return 0;
  const KeyDecoder decoder((data[0] & 1) != 0);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  for (bool more : {true, false}) {
    while (!bytes.empty()) {
      const DecodedKey k = decoder.decode(bytes, more);
      FUZZ_CHECK(k.length <= bytes.size(), "took more than there is");
      if (k.length == 0) {
        FUZZ_CHECK(more, "no key once no more bytes come");
        break;
      }
      FUZZ_CHECK(known_code(k.code), "code " + std::to_string(k.code));
      const std::string_view taken = std::string_view(bytes).substr(0, k.length);
      FUZZ_CHECK(taken.find('\x1b', 1) == std::string_view::npos, "swallowed the next Esc");
      if (k.code == key::kEsc) FUZZ_CHECK(taken == "\x1b", "Esc from more than Esc");
      // A key taken before the wait is the key the wait would have given.
      if (more) FUZZ_CHECK(decoder.decode(bytes, false) == k, "the wait changed the key");
      bytes.erase(0, k.length);
    }
  }
  FUZZ_CHECK(bytes.empty(), "bytes left once no more come");
  return 0;
}
