// Test support for the toolkit: a keyboard that plays a script and lets a test look at the
// screen each time the toolkit waits for a key, and a fixture over a fake screen whose cells
// all differ, so that a wrong restore shows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_screen.h"
#include "setup/toolkit/toolkit.h"

namespace mailpal::testing {

using Grid = std::array<std::array<Cell, kScreenCols>, kScreenRows>;

// Plays a script and lets a test look at the screen each time the toolkit waits for a key.
class ProbingKeyboard : public Keyboard {
 public:
  ScriptedKeyboard script;
  std::function<void()> on_read;
  bool key_waiting() override { return script.key_waiting(); }
  uint16_t read_key() override {
    if (on_read) on_read();
    return script.read_key();
  }
  void flush() override { script.flush(); }
};

class ToolkitTest : public ::testing::Test {
 protected:
  ToolkitTest() : tk(screen, keys) {
    // A background of distinct cells, so that a wrong restore shows.
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c)
        screen.at(r, c) =
            Cell{static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r % 7 + 1)};
  }
  Grid grid() const {
    Grid g;
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c) g[r][c] = screen.at(r, c);
    return g;
  }
  void type(std::string_view text) { keys.script.type(text); }
  void press(std::initializer_list<uint16_t> k) { keys.script.add(k); }

  FakeScreen screen;
  ProbingKeyboard keys;
  Toolkit tk;
};

// The main menu of the setup program.
inline MenuDefinition main_menu() {
  MenuDefinition m;
  const char* labels[] = {" System Paths    ", " MailPal Name    ", " MailPal Addres  ",
                          " Include Names   ", " Exclude Names   ", " Netmail flags   ",
                          " Active Days     ", " Active Timeslot ", " About Mail-Pal  ",
                          " Quit & Save     ", " Quit & Abort    "};
  const int values[] = {1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11};
  for (int i = 0; i < 11; ++i) m.items.push_back({i, 2, labels[i], values[i]});
  return m;
}

}  // namespace mailpal::testing
