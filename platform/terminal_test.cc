#include "platform/terminal.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>

namespace mailpal {
namespace {

TEST(TerminalKeysTest, TerminalKeysBecomeBiosCodes) {
  struct Case {
    bool function_key;
    uint32_t value;
    uint16_t code;
  };
  const Case kCases[] = {
      {true, KEY_UP, 0x4800},
      {true, KEY_DOWN, 0x5000},
      {true, KEY_LEFT, 0x4B00},
      {true, KEY_RIGHT, 0x4D00},
      {true, KEY_HOME, 0x4700},
      {true, KEY_DC, 0x5300},
      {true, KEY_F(1), 0x3B00},
      {true, KEY_F(2), 0x3C00},
      {true, KEY_BTAB, 0x0F00},
      {true, KEY_BACKSPACE, 0x0E08},
      {true, KEY_ENTER, 0x1C0D},
      {true, KEY_END, 0x4F00},
      {true, KEY_MOUSE, kUnknownKey},
      {false, '\r', 0x1C0D},
      {false, '\n', 0x1C0D},
      {false, 27, 0x011B},
      {false, '\t', 0x0F09},
      {false, 127, 0x0E08},
      {false, 8, 0x0E08},
      {false, 'a', 0x0061},
      {false, ' ', 0x0020},
      {false, '~', 0x007E},
      {false, 0xE9, 0x0082},         // e acute, CP437 0x82
      {false, 0x2592, 0x00B1},       // medium shade
      {false, 0x266A, kUnknownKey},  // a note: CP437 0x0D, which would read as Enter
      {false, 0x4E2D, kUnknownKey},  // not in CP437
      {false, 0x2302, kUnknownKey},  // CP437 0x7F
  };
  for (const auto& c : kCases)
    EXPECT_EQ(decode_key(c.function_key, c.value), c.code)
        << (c.function_key ? "key " : "char ") << c.value;
}

TEST(TerminalLookTest, PcAttributesBecomeCursesColours) {
  struct Case {
    uint8_t attr;
    int colors;
    CellLook look;
  };
  const Case kCases[] = {
      // Yellow on blue: bright yellow where 16 colours exist, bold yellow otherwise.
      {0x1E, 256, {COLOR_YELLOW + 8, COLOR_BLUE, false, false, false}},
      {0x1E, 8, {COLOR_YELLOW, COLOR_BLUE, true, false, false}},
      {0x71, 16, {COLOR_BLUE, COLOR_WHITE, false, false, false}},
      {0x07, 8, {COLOR_WHITE, COLOR_BLACK, false, false, false}},
      {0x03, 8, {COLOR_CYAN, COLOR_BLACK, false, false, false}},
      {0x21, 256, {COLOR_BLUE, COLOR_GREEN, false, false, false}},
      {0x08, 256, {COLOR_BLACK + 8, COLOR_BLACK, false, false, false}},  // shadow: dark grey
      {0x08, 8, {COLOR_BLACK, COLOR_BLACK, true, false, false}},
      {0x4C, 16, {COLOR_RED + 8, COLOR_RED, false, false, false}},
      // Bit 7: a bright background on 16 colours, blink on fewer.
      {0x9F, 16, {COLOR_WHITE + 8, COLOR_BLUE + 8, false, false, false}},
      {0x9F, 8, {COLOR_WHITE, COLOR_BLUE, true, true, false}},
      // No colour at all: a background shows reversed.
      {0x70, 0, {7, 0, false, false, true}},
      {0x0E, 0, {7, 0, true, false, false}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(cell_look(c.attr, c.colors), c.look) << std::hex << int(c.attr) << " " << c.colors;
}

TEST(TerminalGlyphTest, Cp437AsUnicodeOrLineDrawingAndAscii) {
  struct Case {
    uint8_t ch;
    bool utf8;
    Glyph glyph;
  };
  const Case kCases[] = {
      {0xC9, true, {Glyph::kWide, 0x2554}},      {0xB1, true, {Glyph::kWide, 0x2592}},
      {0xFE, true, {Glyph::kWide, 0x25A0}},      {0x82, true, {Glyph::kWide, 0x00E9}},
      {'A', true, {Glyph::kWide, 'A'}},          {0x00, true, {Glyph::kWide, ' '}},
      {0xC9, false, {Glyph::kLineDrawing, 'l'}}, {0xBC, false, {Glyph::kLineDrawing, 'j'}},
      {0xCD, false, {Glyph::kLineDrawing, 'q'}}, {0xB3, false, {Glyph::kLineDrawing, 'x'}},
      {0xB1, false, {Glyph::kLineDrawing, 'a'}}, {0xB0, false, {Glyph::kLineDrawing, 'h'}},
      {0xFE, false, {Glyph::kLineDrawing, '~'}}, {'A', false, {Glyph::kAscii, 'A'}},
      {0x82, false, {Glyph::kAscii, 'e'}},       {0x00, false, {Glyph::kAscii, ' '}},
      {0xE0, false, {Glyph::kAscii, '?'}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(glyph_for(c.ch, c.utf8), c.glyph) << std::hex << int(c.ch) << " " << c.utf8;
}

}  // namespace
}  // namespace mailpal
