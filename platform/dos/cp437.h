// Code page 437, the PC's character set, and its Unicode counterparts: the console and the
// terminal screen convert at the edge; everything inside holds CP437 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mailpal {

// The Unicode character that CP437 byte c shows on the PC screen (0x00..0x1F as the PC's
// glyphs for the screen; the console keeps control bytes such as CR and LF as they are).
char32_t cp437_to_unicode(uint8_t c);
// The CP437 byte for a Unicode character, or nothing when CP437 has none.
std::optional<uint8_t> unicode_to_cp437(char32_t u);
// CP437 text as UTF-8, control bytes 0x00..0x1F and 0x7F kept as they are (for the console).
std::string cp437_to_utf8(std::string_view text);

}  // namespace mailpal
