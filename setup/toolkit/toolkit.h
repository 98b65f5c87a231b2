// The text-window toolkit of the setup program: windows that save and restore what they cover,
// text output clipped to a window, borders and titles, a one-column selection menu and a masked
// one-line entry field with an F1 help line. It alone talks to the Screen and Keyboard.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace mailpal {

enum class WindowStyle {
  kFramedShadow,  // double-line frame in the border attribute, shadow one down and two right
  kBorderless,
  kFramed,        // frame without shadow
};

using WindowHandle = int;  // -1 for none
constexpr WindowHandle kNoWindow = -1;

struct MenuItem {
  int row;
  int column;
  std::string label;
  int value;
};

// A menu and what it remembers between calls: its open window and its current item.
struct MenuDefinition {
  std::vector<MenuItem> items;
  WindowHandle window = kNoWindow;
  int current = 0;
};

constexpr int kMenuEscape = 99;

class Toolkit {
 public:
  Toolkit(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

  // Opens a window (row and column of its top-left cell, the border's when framed; width and
  // height of the interior), saving the cells it and its shadow cover and clearing the interior.
  WindowHandle wn_open(WindowStyle style, int row, int column, int width, int height,
                       uint8_t text_attr, uint8_t border_attr);
  // Restores the cells the window covered, shadow included.
  void wn_close(WindowHandle w);
  // Text at a position of the window's interior, clipped at its right edge.
  void wn_puts(WindowHandle w, int row, int column, std::string_view text);
  void wn_putsa(WindowHandle w, int row, int column, std::string_view text, uint8_t attr);
  // Redraws the border with single-line characters (218, 191, 196, 179, 192, 217).
  void wn_dborder(WindowHandle w, uint8_t top_left, uint8_t top_right, uint8_t horizontal,
                  uint8_t vertical, uint8_t bottom_left, uint8_t bottom_right);
  // Writes the title into the top border so that it ends beside the top-right corner.
  void wn_titlea(WindowHandle w, std::string_view title, uint8_t attr);
  // Runs the menu: opens its window on the first call, then moves the highlight (0x71) with
  // the keys until Enter (returns the item's value) or Esc (closes the window, returns 99).
  int wn_menu(WindowStyle style, int row, int column, int width, int height, uint8_t text_attr,
              uint8_t border_attr, MenuDefinition& menu, int close_flag, std::string_view title);
  // The masked entry field. buffer holds a NUL-terminated text and must have room for the
  // mask's length plus one; on return it holds the whole field (mask length, fill shown as
  // blanks, untrimmed). prompt may be empty for none.
  void wn_input(WindowHandle w, int row, int column, std::string_view prompt,
                std::string_view mask, uint8_t fill, uint8_t field_attr, std::span<char> buffer,
                std::string_view help);

  // Screen primitives the frame uses directly.
  void place_cursor(int row, int column);
  void repeat_char(uint8_t ch, uint8_t attr, int count);  // at the cursor, moving along the row
  void clear_screen();
  // Keyboard, with the screen brought up to date before any wait.
  bool key_waiting();
  uint16_t read_key();

  Screen& screen() { return screen_; }

 private:
  Screen& screen_;
  Keyboard& keyboard_;
  // Window bookkeeping is the implementation's.
  struct Window;
  std::vector<Window*> windows_;
};

}  // namespace mailpal
