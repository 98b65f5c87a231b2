// The text-window toolkit of the setup program: windows that save and restore what they cover,
// text output clipped to a window, borders and titles, a one-column selection menu and a masked
// one-line entry field with an F1 help line. It alone talks to the Screen and Keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace mailpal {

enum class WindowStyle {
  kFramedShadow,  // double-line frame in the border attribute, shadow one down and two right
  kBorderless,
  kFramed,  // frame without shadow
};

inline bool has_border(WindowStyle s) { return s != WindowStyle::kBorderless; }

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

// Whether a menu's window closes once an item is chosen; Esc always closes it.
enum class MenuClose { kStayOpen, kCloseOnChoice };

class Toolkit;

// An open window that closes when it goes out of scope, so the windows a block opens close in
// the reverse order on every way out. Converts to its handle for the wn_ calls.
class ScopedWindow {
 public:
  ScopedWindow() = default;
  ScopedWindow(Toolkit& toolkit, WindowHandle w) : toolkit_(&toolkit), window_(w) {}
  ScopedWindow(ScopedWindow&& other) noexcept
      : toolkit_(other.toolkit_), window_(std::exchange(other.window_, kNoWindow)) {}
  ScopedWindow& operator=(ScopedWindow&& other) noexcept;
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;
  ~ScopedWindow() { close(); }

  // Closes the window now (once; later calls and the destructor do nothing).
  void close();
  operator WindowHandle() const { return window_; }

 private:
  Toolkit* toolkit_ = nullptr;
  WindowHandle window_ = kNoWindow;
};

// Attributes the toolkit itself uses.
constexpr uint8_t kShadowAttr = 0x08;
constexpr uint8_t kHelpAttr = 0x70;
constexpr uint8_t kMenuCurrentAttr = 0x71;
constexpr uint8_t kMenuTitleAttr = 0x1E;
constexpr int kHelpRow = 24;

class Toolkit {
 public:
  Toolkit(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

  // Opens a window (row and column of its top-left cell, the border's when framed; width and
  // height of the interior), saving the cells it and its shadow cover and clearing the interior.
  // Handles are never reused, so a stale handle is recognised and ignored.
  WindowHandle wn_open(WindowStyle style, int row, int column, int width, int height,
                       uint8_t text_attr, uint8_t border_attr);
  // wn_open for a window that closes at the end of the caller's scope.
  ScopedWindow open_scoped(WindowStyle style, int row, int column, int width, int height,
                           uint8_t text_attr, uint8_t border_attr) {
    return ScopedWindow(*this, wn_open(style, row, column, width, height, text_attr, border_attr));
  }
  // Restores the cells the window covered, shadow included. A window may be closed before
  // later ones; cells a later window covers are handed to that window's saved cells, so they
  // come back when it closes. kNoWindow and closed handles are ignored.
  void wn_close(WindowHandle w);
  // Text at a position of the window's interior, clipped at its right edge (and at the first
  // NUL, as a C string would end). wn_puts uses the window's text attribute.
  void wn_puts(WindowHandle w, int row, int column, std::string_view text);
  void wn_putsa(WindowHandle w, int row, int column, std::string_view text, uint8_t attr);
  // Redraws the border with the given characters (the setup always passes the single-line set
  // 218, 191, 196, 179, 192, 217), in the border attribute. No effect on a borderless window.
  void wn_dborder(WindowHandle w, uint8_t top_left, uint8_t top_right, uint8_t horizontal,
                  uint8_t vertical, uint8_t bottom_left, uint8_t bottom_right);
  // Writes the title into the top border so that it ends beside the top-right corner (cut to
  // the border's length). No effect on a borderless window.
  void wn_titlea(WindowHandle w, std::string_view title, uint8_t attr);
  // Runs the menu: opens its window on the first call (and after an Esc), draws every item,
  // the current one in 0x71, then moves the highlight: Down/Right next, Up/Left/Backspace/
  // Delete previous, wrapping; a character key jumps to the first item whose label, past its
  // leading blanks, begins with that character upper-cased (a blank to the first label that
  // begins with one). Enter returns the item's value; with kStayOpen the window stays and the
  // next call resumes on that item. Esc closes the window and returns nothing; the next call
  // starts on the first item. Framed menus get the title in 0x1E.
  std::optional<int> wn_menu(WindowStyle style, int row, int column, int width, int height,
                             uint8_t text_attr, uint8_t border_attr, MenuDefinition& menu,
                             MenuClose close, std::string_view title);
  // The masked entry field. buffer holds a NUL-terminated text and must have room for the
  // mask's length plus one; on return it holds the whole field (mask length, fill shown as
  // blanks, untrimmed; cut to the buffer when it is smaller). prompt may be empty for none.
  // Mask '#' takes digits ('+', '-' and a blank, which skips, only before the first digit
  // since Home or the first position), 'a' and 'A' any character; other mask characters are
  // shown and stepped over. Typing overwrites and advances; Left, Right, Home, End move;
  // Backspace deletes before the cursor and Delete at it, pulling the rest of that run of entry
  // positions left. A refused key, or typing past the end, beeps and empties the keyboard
  // buffer. F1 shows the help text on row 24 in 0x70 until a key, which only puts the row back
  // and is not typed into the field.
  // Enter, Esc, Tab, Shift-Tab, Up and Down end the entry; last_input_key() tells which.
  void wn_input(WindowHandle w, int row, int column, std::string_view prompt, std::string_view mask,
                uint8_t fill, uint8_t field_attr, std::span<char> buffer, std::string_view help);
  // Shows text on row 24 in 0x70, as F1 shows a field's help, until a key, which only puts
  // the row back.
  void show_help_line(std::string_view text);
  // The key that ended the last wn_input.
  uint16_t last_input_key() const { return last_input_key_; }
  // True while w is an open window.
  bool is_open(WindowHandle w) const { return find(w) != nullptr; }

  // Screen primitives the frame uses directly.
  void place_cursor(int row, int column);
  // Writes ch in attr count times from the cursor on, along the row and on into the next rows
  // as the BIOS does, stopping at the end of the screen. The cursor stays where it is.
  void repeat_char(uint8_t ch, uint8_t attr, int count);
  // Writes text in attr at the cursor and moves the cursor past it (the console's coloured
  // write), stopping at the end of the screen.
  void write_text(std::string_view text, uint8_t attr);
  // Blank cells in 0x07 everywhere, cursor at the top left.
  void clear_screen();
  // Keyboard, with the screen brought up to date before any wait.
  bool key_waiting();
  uint16_t read_key();

  Screen& screen() { return screen_; }

 private:
  // What a window covers at one screen cell.
  enum class Cover { kNone, kBody, kShadow };

  struct Window {
    WindowHandle id;
    WindowStyle style;
    int top, left, bottom, right;  // the window's own cells, border included
    int inner_top, inner_left, width, height;
    uint8_t text_attr, border_attr;
    bool shadow;
    // The cells beneath the bounding box of window and shadow, row by row.
    std::vector<Cell> saved;
    int box_rows() const { return bottom - top + 1 + (shadow ? 1 : 0); }
    int box_cols() const { return right - left + 1 + (shadow ? 2 : 0); }
    Cover cover(int r, int c) const;
    Cell& saved_at(int r, int c) { return saved[(r - top) * box_cols() + (c - left)]; }
  };

  Window* find(WindowHandle w);
  const Window* find(WindowHandle w) const;
  void put_cell(int row, int col, uint8_t ch, uint8_t attr);
  void draw_border(const Window& w, uint8_t tl, uint8_t tr, uint8_t h, uint8_t v, uint8_t bl,
                   uint8_t br);
  void draw_menu_item(const Window& w, const MenuItem& item, bool current);
  void refuse();

  Screen& screen_;
  Keyboard& keyboard_;
  std::vector<Window> windows_;  // in the order opened, the topmost last
  WindowHandle next_id_ = 1;
  uint16_t last_input_key_ = 0;
};

inline ScopedWindow& ScopedWindow::operator=(ScopedWindow&& other) noexcept {
  if (this != &other) {
    close();
    toolkit_ = other.toolkit_;
    window_ = std::exchange(other.window_, kNoWindow);
  }
  return *this;
}

inline void ScopedWindow::close() {
  if (toolkit_ != nullptr && window_ != kNoWindow) toolkit_->wn_close(window_);
  window_ = kNoWindow;
}

}  // namespace mailpal
