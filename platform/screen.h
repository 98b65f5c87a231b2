// The PC text screen: 80x25 cells, each a CP437 character and a PC attribute (background*16 +
// foreground), and the cursor. The toolkit draws only into the cell buffer; a Screen backend
// shows it. CursesTerminal (posix/curses_terminal.h) renders with wide ncurses; FakeScreen
// (fake/fake_screen.h) keeps the cells for tests to read.
#pragma once

#include <array>
#include <cstdint>

namespace mailpal {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  virtual ~Screen() = default;

  Cell& at(int row, int col) { return cells_[row][col]; }
  const Cell& at(int row, int col) const { return cells_[row][col]; }
  void set_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }

  // Shows the cells on the device (only those that changed, where the device can tell).
  virtual void refresh() = 0;
  // The PC speaker's beep.
  virtual void beep() = 0;

 private:
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells_{};
  int cursor_row_ = 0;
  int cursor_col_ = 0;
};

// The PC row shown on row `row` of a terminal `rows` rows high. With 25 rows or more each row
// is itself. With 24 the PC's last row, which holds its horizontal rule except while a line
// such as the F1 help stands there, takes the place of row 23 while it holds anything but one
// cell repeated across the row (a rule, or blanks); row 23, which no window needs while a
// help line is up, comes back when it goes. Both hosts' terminals show 24 rows so.
inline int pc_row_shown(const Screen& screen, int row, int rows) {
  if (rows >= kScreenRows || row != rows - 1) return row;
  const int last = kScreenRows - 1;
  for (int c = 1; c < kScreenCols; ++c)
    if (screen.at(last, c) != screen.at(last, 0)) return last;
  return row;
}

}  // namespace mailpal
