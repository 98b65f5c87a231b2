#include "platform/posix/curses_terminal.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_screen.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace mailpal {
namespace {

TEST(TerminalRowsTest, On24RowsTheLastRowTakesRow23sPlaceWhileItHoldsMoreThanARule) {
  FakeScreen screen;
  auto fill_row = [&](int row, uint8_t ch, uint8_t attr) {
    for (int c = 0; c < kScreenCols; ++c) screen.at(row, c) = Cell{ch, attr};
  };
  fill_row(23, 0xB1, 0x07);
  struct Case {
    const char* what;
    std::string_view bottom;  // row 24's text, on a rule in 0x09 when empty
    int rows;
    int shown_at_23;  // the PC row on terminal row 23
  };
  const Case kCases[] = {
      {"the rule on 24 rows", "", 24, 23},
      {"a help line on 24 rows", " ENTER PATHNAME", 24, 24},
      {"a help line of one character", "X", 24, 24},
      {"the rule on 25 rows", "", 25, 23},
      {"a help line on 25 rows", " ENTER PATHNAME", 25, 23},
      {"a help line on 30 rows", " ENTER PATHNAME", 30, 23},
  };
  for (const Case& c : kCases) {
    fill_row(24, 0xC4, 0x09);
    for (size_t i = 0; i < c.bottom.size(); ++i)
      screen.at(24, static_cast<int>(i)) = Cell{static_cast<uint8_t>(c.bottom[i]), 0x70};
    EXPECT_EQ(pc_row_shown(screen, 23, c.rows), c.shown_at_23) << c.what;
    for (int r = 0; r < 23; ++r) EXPECT_EQ(pc_row_shown(screen, r, c.rows), r) << c.what;
    if (c.rows > 24) {
      EXPECT_EQ(pc_row_shown(screen, 24, c.rows), 24) << c.what;
    }
  }
  // A rule in another attribute than the rest of the row is more than a rule.
  fill_row(24, 0xC4, 0x09);
  screen.at(24, 79).attr = 0x70;
  EXPECT_EQ(pc_row_shown(screen, 23, 24), 24);
  // The exit screen's blank row is no more than a rule.
  fill_row(24, ' ', 0x07);
  EXPECT_EQ(pc_row_shown(screen, 23, 24), 23);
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
