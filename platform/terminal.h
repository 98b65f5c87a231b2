// The PC screen and keyboard of palsetup on the host's terminal, as main() takes it over
// (HostTerminal in host.h): CursesTerminal (posix/curses_terminal.h) or Win32Terminal
// (win32/win32_terminal.h), each made by its open().
#pragma once

#include <array>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace mailpal {

// What a terminal last showed of the cells, so that a refresh draws only those that changed.
class ShownCells {
 public:
  // Whether cell, for the terminal's place (row, col), must be drawn there: nothing is known
  // to be shown yet, or another cell is.
  bool changed(int row, int col, const Cell& cell) const {
    return !known_ || cells_[row][col] != cell;
  }
  void shown(int row, int col, const Cell& cell) { cells_[row][col] = cell; }
  // Every cell has been drawn once since the terminal was last cleared.
  void all_known() { known_ = true; }
  // The terminal was cleared: every cell is drawn again.
  void forget() { known_ = false; }

 private:
  bool known_ = false;
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells_{};
};

class Terminal : public Screen, public Keyboard {
 public:
  Screen& screen() { return *this; }
  Keyboard& keyboard() { return *this; }

  // Gives the terminal back as it was; safe to call twice.
  virtual void restore() = 0;
  // Once restored: writes the program's last words (CP437) in yellow, where they stay, and a
  // line end after them.
  virtual void write_last_words(std::string_view cp437) = 0;

 protected:
  ShownCells shown_;
};

}  // namespace mailpal
