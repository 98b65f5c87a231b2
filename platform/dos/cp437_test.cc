/*
 * Checks the CP437 conversions in both directions, with tables of known pairs and with loops over
 * byte ranges. Control bytes are where screen and console differ: 0x01 becomes U+263A as a
 * character but stays 0x01 in the UTF-8 text, so each table row holds both results. A small
 * decoder reads the UTF-8 back independently of the code under test.
 */
#include "platform/dos/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace mailpal {
namespace {

// Decodes one UTF-8 character of up to three bytes; returns 0xFFFFFFFF when malformed.
char32_t decode_utf8(const std::string& s) {
  // Goes through uint8_t because a signed char would extend its sign: 0xE2 would become
  // 0xFFFFFFE2.
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(s[i])); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    char32_t u = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // Refuses overlong forms: C1 81 would give 0x41, which belongs in one byte.
    return u >= 0x80 ? u : 0xFFFFFFFF;
  }
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    // For E2 96 A0 this is 0x2000 | 0x580 | 0x20 = 0x25A0.
    char32_t u = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return u >= 0x800 ? u : 0xFFFFFFFF;
  }
  // Lies above U+10FFFF, so a malformed sequence cannot equal a real character.
  return 0xFFFFFFFF;
}

TEST(Cp437, KnownBytesAsUnicodeAndUtf8) {
  struct Case {
    uint8_t c;
    char32_t u;
    std::string_view utf8;  // what the console writes
  };
  const Case kCases[] = {
      {0xFE, 0x25A0, "\xE2\x96\xA0"},  // the small square of every message
      {0xF9, 0x2219, "\xE2\x88\x99"},  // the banner's separator
      {0x82, 0x00E9, "\xC3\xA9"},
      {0x9E, 0x20A7, "\xE2\x82\xA7"},
      {0xB0, 0x2591, "\xE2\x96\x91"},
      {0xB3, 0x2502, "\xE2\x94\x82"},
      {0xC4, 0x2500, "\xE2\x94\x80"},
      {0xC9, 0x2554, "\xE2\x95\x94"},
      {0xDB, 0x2588, "\xE2\x96\x88"},
      {0xDF, 0x2580, "\xE2\x96\x80"},
      {0xE1, 0x00DF, "\xC3\x9F"},
      {0xFF, 0x00A0, "\xC2\xA0"},
      {0x41, 0x0041, "A"},
      {0x01, 0x263A, "\x01"},  // glyph on the screen, control byte on the console
      {0x0D, 0x266A, "\r"},
      {0x0A, 0x25D9, "\n"},
      {0x1B, 0x2190, "\x1B"},
      {0x7F, 0x2302, "\x7F"},
      {0x00, 0x0020, std::string_view("\0", 1)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(cp437_to_unicode(c.c), c.u);
    std::string in(1, static_cast<char>(c.c));
    EXPECT_EQ(cp437_to_utf8(in), c.utf8);
  }
}

TEST(Cp437, EveryUpperByteRoundTripsThroughUnicodeAndUtf8) {
  std::set<char32_t> seen;
  // The counter is an int because a uint8_t would wrap to 0 before reaching 0x100 and the loop
  // would not end.
  for (int c = 0x80; c < 0x100; ++c) {
    SCOPED_TRACE(c);
    const auto byte = static_cast<uint8_t>(c);
    const char32_t u = cp437_to_unicode(byte);
    EXPECT_GE(u, 0x80u);
    EXPECT_TRUE(seen.insert(u).second) << "two bytes share one character";
    EXPECT_EQ(unicode_to_cp437(u), byte);
    EXPECT_EQ(decode_utf8(cp437_to_utf8(std::string(1, static_cast<char>(byte)))), u);
  }
}

TEST(Cp437, ControlGlyphsMapBackToTheirBytes) {
  // Starts at 0x01 because 0x00 shows as U+0020, the character of the space.
  for (int c = 0x01; c < 0x20; ++c) {
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(c))), c);
  }
  EXPECT_EQ(unicode_to_cp437(U'\u2302'), 0x7F);
}

TEST(Cp437, UnicodeWithoutACp437Byte) {
  struct Case {
    char32_t u;
    std::optional<uint8_t> c;
  };
  // A control byte can be reached from two characters: 0x0D from U+000D here and from its glyph
  // U+266A above.
  const Case kCases[] = {
      {U'A', 0x41},
      {U'\r', 0x0D},
      {U'\u00E9', 0x82},
      {U'\u00C7', 0x80},
      {U'\u2591', 0xB0},
      {U'\u25A0', 0xFE},
      {U'\u20AC', std::nullopt},
      {U'\u00E3', std::nullopt},
      {U'\U0001F600', std::nullopt},
      {0xFFFFFFFF, std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(unicode_to_cp437(c.u), c.c) << static_cast<uint32_t>(c.u);
}

TEST(Cp437, ConsoleTextKeepsLineEndsAndConvertsTheRest) {
  EXPECT_EQ(cp437_to_utf8("\xFE Retry 3 ...\r"), "\xE2\x96\xA0 Retry 3 ...\r");
  EXPECT_EQ(cp437_to_utf8("\n\xFE Done ..."), "\n\xE2\x96\xA0 Done ...");
  EXPECT_EQ(cp437_to_utf8("Caf\x82\r\n"), "Caf\xC3\xA9\r\n");
  EXPECT_EQ(cp437_to_utf8(""), "");
}

}  // namespace
}  // namespace mailpal
