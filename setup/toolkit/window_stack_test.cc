// Windows: frames, shadows, what they save and restore in any order of closing, clipping,
// borders and titles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/toolkit/toolkit_fixture.h"

namespace mailpal::testing {
namespace {

TEST_F(ToolkitTest, FramedWindowDrawsDoubleFrameClearsInteriorAndShadowsBeneath) {
  const Grid before = grid();
  // Width comes before height here: the interior is 6 columns by 2 rows, and the frame adds one
  // cell on each side, giving 8 by 4. 0x07 is the attribute of the interior and 0x0B that of the
  // frame.
  WindowHandle w = tk.wn_open(WindowStyle::kFramedShadow, 5, 10, 6, 2, 0x07, 0x0B);
  // Border: rows 5..8, columns 10..17.
  EXPECT_EQ(screen.text(5, 10, 8), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(screen.text(6, 10, 8), "\xBA      \xBA");
  EXPECT_EQ(screen.text(8, 10, 8), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  EXPECT_TRUE(screen.all_attr(5, 10, 8, 0x0B));
  EXPECT_TRUE(screen.all_attr(6, 11, 6, 0x07));
  // Shadow: two columns right (rows 6..9), one row down (columns 12..19); characters stay.
  for (int r = 6; r <= 9; ++r)
    for (int c = 18; c <= 19; ++c) {
      EXPECT_EQ(screen.at(r, c).ch, before[r][c].ch) << r << "," << c;
      EXPECT_EQ(screen.at(r, c).attr, 0x08) << r << "," << c;
    }
  // Columns 18 and 19 of row 9 were already checked in the loop above, so this covers the rest of
  // the bottom shadow.
  for (int c = 12; c <= 17; ++c) EXPECT_EQ(screen.at(9, c), (Cell{before[9][c].ch, 0x08}));
  // Not shadowed: the corners the shadow leaves out.
  EXPECT_EQ(screen.at(5, 18), before[5][18]);
  EXPECT_EQ(screen.at(9, 11), before[9][11]);
  tk.wn_close(w);
  EXPECT_EQ(grid(), before);
}

TEST_F(ToolkitTest, StylesWithoutShadowTouchOnlyTheirOwnCells) {
  struct Case {
    WindowStyle style;
    int rows, cols;  // cells covered from the top-left (5, 10)
  };
  // Both cases open a 6 by 2 interior. Borderless covers just that, while a frame makes it 4 rows
  // by 8 columns.
  const Case kCases[] = {{WindowStyle::kBorderless, 2, 6}, {WindowStyle::kFramed, 4, 8}};
  for (const auto& c : kCases) {
    const Grid before = grid();
    WindowHandle w = tk.wn_open(c.style, 5, 10, 6, 2, 0x1E, 0x0B);
    for (int r = 0; r < kScreenRows; ++r)
      for (int col = 0; col < kScreenCols; ++col) {
        bool inside = r >= 5 && r < 5 + c.rows && col >= 10 && col < 10 + c.cols;
        if (!inside) {
          EXPECT_EQ(screen.at(r, col), before[r][col]) << r << "," << col;
        }
      }
    // Offset of the interior from the window's corner: the first blank cell is (5, 10) without a
    // border and (6, 11) inside a frame.
    const int in = c.style == WindowStyle::kBorderless ? 0 : 1;
    EXPECT_EQ(screen.at(5 + in, 10 + in), (Cell{' ', 0x1E}));
    tk.wn_close(w);
    EXPECT_EQ(grid(), before);
  }
}

TEST_F(ToolkitTest, NestedWindowsRestoreInReverseOrder) {
  const Grid g0 = grid();
  WindowHandle a = tk.wn_open(WindowStyle::kFramedShadow, 4, 4, 30, 10, 0x07, 0x0B);
  tk.wn_puts(a, 2, 2, "under");
  // Taken after the text is written, so closing b has to bring back a's contents too. "under"
  // starts at row 4+1+2 = 7, column 7, and b's frame, from column 8, hides all but its first
  // letter.
  const Grid g1 = grid();
  WindowHandle b = tk.wn_open(WindowStyle::kFramedShadow, 6, 8, 10, 3, 0x70, 0x70);
  tk.wn_close(b);
  EXPECT_EQ(grid(), g1);
  tk.wn_close(a);
  EXPECT_EQ(grid(), g0);
}

TEST_F(ToolkitTest, WindowsCloseOutOfOrder) {
  const Grid g0 = grid();
  // Side by side, like the main menu and the CURRENT INFO window.
  WindowHandle menu = tk.wn_open(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B);
  const Grid with_menu = grid();
  WindowHandle info = tk.wn_open(WindowStyle::kFramedShadow, 6, 35, 35, 3, 0x03, 0x0B);
  tk.wn_puts(info, 0, 2, "Active Weekdays : ");
  const Grid both = grid();
  tk.wn_close(menu);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      // The menu's frame spans rows 6 to 18 and columns 4 to 26; its shadow extends that to row 19
      // and column 28. The info window starts at column 35, so the two never overlap.
      const bool menu_area = r >= 6 && r <= 19 && c >= 4 && c <= 28;
      EXPECT_EQ(screen.at(r, c), menu_area ? g0[r][c] : both[r][c]) << r << "," << c;
    }
  tk.wn_close(info);
  // The info window was opened while the menu was showing. Putting back a whole screen saved at
  // that moment would make the closed menu reappear.
  EXPECT_EQ(grid(), g0);
  (void)with_menu;
}

TEST_F(ToolkitTest, OverlappingWindowClosedFirstComesBackRightWhenTheOtherCloses) {
  const Grid g0 = grid();
  WindowHandle a = tk.wn_open(WindowStyle::kFramedShadow, 4, 4, 20, 8, 0x07, 0x0B);
  // The frames share rows 8 to 13 and columns 14 to 25, so part of what lies beneath b at opening
  // belongs to a.
  WindowHandle b = tk.wn_open(WindowStyle::kFramedShadow, 8, 14, 20, 8, 0x70, 0x70);
  const Grid both = grid();
  tk.wn_close(a);
  // b's own cells stay; a's cells outside b are back.
  EXPECT_EQ(screen.at(9, 20), both[9][20]);
  EXPECT_EQ(screen.at(5, 5), g0[5][5]);
  // Where b's shadow fell on a, the shadow now shows the background beneath.
  EXPECT_EQ(screen.at(18, 20), (Cell{g0[18][20].ch, 0x08}));
  tk.wn_close(b);
  // Closing b must uncover the background in the shared area, not the cells of a that were there
  // when b opened.
  EXPECT_EQ(grid(), g0);
}

TEST_F(ToolkitTest, WindowRunningOffTheScreenIsClippedAndRestored) {
  const Grid g0 = grid();
  WindowHandle w = tk.wn_open(WindowStyle::kFramedShadow, 22, 70, 20, 5, 0x07, 0x0B);
  // These 16 characters fit the 20-column interior, so only the screen's edge can cut them.
  tk.wn_puts(w, 0, 0, "0123456789ABCDEF");
  EXPECT_EQ(screen.text(22, 70), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD");
  // The literal is split because a hex escape swallows every hex digit after it, so the digits
  // would otherwise become part of \xBA.
  EXPECT_EQ(screen.text(23, 70),
            "\xBA"
            "012345678");
  tk.wn_close(w);
  EXPECT_EQ(grid(), g0);
}

TEST_F(ToolkitTest, StaleHandlesAreIgnored) {
  WindowHandle w = tk.wn_open(WindowStyle::kFramed, 1, 1, 5, 1, 0x07, 0x07);
  tk.wn_close(w);
  // Taken after the first close, so anything drawn by the calls on dead handles would show as a
  // difference.
  const Grid g = grid();
  tk.wn_close(w);
  tk.wn_close(kNoWindow);
  tk.wn_puts(w, 0, 0, "x");
  EXPECT_FALSE(tk.is_open(w));
  EXPECT_EQ(grid(), g);
}

TEST_F(ToolkitTest, TextIsClippedAtTheRightEdgeOfTheInterior) {
  WindowHandle w = tk.wn_open(WindowStyle::kFramed, 2, 2, 10, 3, 0x07, 0x0B);
  struct Case {
    int row, column;
    std::string text;
    std::string interior;  // row `row` of the interior afterwards
  };
  // The interior is 10 columns wide: 13 characters from column 0 lose three, and four from column
  // 7 lose one. The explicit length 5 keeps the NUL and the "cd" behind it in the string.
  const Case kCases[] = {
      {0, 0, "0123456789ABC", "0123456789"},
      {1, 7, "wxyz", "       wxy"},
      {2, 0, std::string("ab\0cd", 5), "ab        "},  // ends at NUL like a C string
  };
  for (const auto& c : kCases) {
    tk.wn_putsa(w, c.row, c.column, c.text, 0x0E);
    // The interior begins at screen row 3, column 3, so its last column is 12 and the right border
    // stands at 13.
    EXPECT_EQ(screen.text(3 + c.row, 3, 10), c.interior) << c.text;
    EXPECT_EQ(screen.at(3 + c.row, 13).ch, 0xBA);  // the border stays
  }
  // Interior rows are 0 to 2; row 3 would land on screen row 6, the bottom border.
  tk.wn_puts(w, 3, 0, "outside");  // below the interior: nothing
  EXPECT_EQ(screen.text(6, 2, 12), "\xC8" + std::string(10, '\xCD') + "\xBC");
  EXPECT_EQ(screen.at(3, 3).attr, 0x0E);
  tk.wn_puts(w, 1, 0, "t");
  // wn_puts uses the window's own text attribute, not the 0x0E last passed to wn_putsa.
  EXPECT_EQ(screen.at(4, 3).attr, 0x07);
}

TEST_F(ToolkitTest, BorderRedrawAndTitleAtTopRight) {
  WindowHandle w = tk.wn_open(WindowStyle::kFramedShadow, 9, 20, 37, 3, 0x03, 0x0B);
  // The characters go in the order top left, top right, horizontal, vertical, bottom left, bottom
  // right.
  tk.wn_dborder(w, 218, 191, 196, 179, 192, 217);
  // Written after the border because the title occupies cells of the top border row.
  tk.wn_titlea(w, " CONFIGURATION FILE ", 0x1E);
  // Right corner at column 20 + 37 + 1 = 58; the title ends at 57.
  EXPECT_EQ(screen.text(9, 38, 21), " CONFIGURATION FILE \xBF");
  EXPECT_TRUE(screen.all_attr(9, 38, 20, 0x1E));
  // wn_dborder takes no attribute, so the new corner keeps the border attribute given at opening.
  EXPECT_EQ(screen.at(9, 58).attr, 0x0B);
  EXPECT_EQ(screen.text(9, 20, 2), "\xDA\xC4");
  EXPECT_EQ(screen.text(10, 20, 1), "\xB3");
  // The bottom border is at row 9+3+1 = 13 and is 37+2 = 39 cells long.
  EXPECT_EQ(screen.text(13, 20, 39), "\xC0" + std::string(37, '\xC4') + "\xD9");
}

}  // namespace
}  // namespace mailpal::testing
