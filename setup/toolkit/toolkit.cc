// The screen primitives the frame uses directly, and the keyboard with the screen brought up
// to date before every wait.
#include "setup/toolkit/toolkit.h"

#include <algorithm>

namespace mailpal {

void Toolkit::place_cursor(int row, int column) {
  screen_.set_cursor(std::clamp(row, 0, kScreenRows - 1), std::clamp(column, 0, kScreenCols - 1));
}

void Toolkit::repeat_char(uint8_t ch, uint8_t attr, int count) {
  int cell = screen_.cursor_row() * kScreenCols + screen_.cursor_col();
  for (int i = 0; i < count && cell < kScreenRows * kScreenCols; ++i, ++cell)
    screen_.at(cell / kScreenCols, cell % kScreenCols) = Cell{ch, attr};
}

void Toolkit::write_text(std::string_view text, uint8_t attr) {
  int cell = screen_.cursor_row() * kScreenCols + screen_.cursor_col();
  for (char c : text) {
    if (cell >= kScreenRows * kScreenCols) break;
    screen_.at(cell / kScreenCols, cell % kScreenCols) = Cell{static_cast<uint8_t>(c), attr};
    ++cell;
  }
  cell = std::min(cell, kScreenRows * kScreenCols - 1);
  screen_.set_cursor(cell / kScreenCols, cell % kScreenCols);
}

void Toolkit::clear_screen() {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) screen_.at(r, c) = Cell{' ', 0x07};
  screen_.set_cursor(0, 0);
}

bool Toolkit::key_waiting() {
  screen_.refresh();  // callers poll while they wait: the sysop must see the screen meanwhile
  return keyboard_.key_waiting();
}

uint16_t Toolkit::read_key() {
  screen_.refresh();
  return keyboard_.read_key();
}

}  // namespace mailpal
