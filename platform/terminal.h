// The real PC text screen and keyboard on a terminal, through wide ncurses: the 80x25 cells are
// shown at the terminal's top left (CP437 as Unicode, or the line-drawing set and ASCII where
// the locale is not UTF-8; PC colours), and terminal keys come back as BIOS key codes.
// The pure mapping functions below are what the backend is made of; tests call them directly.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/result.h"
#include "platform/screen.h"

namespace mailpal {

// What read_key() returns for a key the PC keyboard has no code for (a character outside
// CP437, an unknown function key): an extended key no one handles, so entry fields refuse it.
constexpr uint16_t kUnknownKey = 0xFF00;

// Shown in place of the screen while the terminal, resized during a run, is smaller than
// 80x25; keys pressed meanwhile are refused with the bell.
constexpr const char* kTooSmallNotice =
    "palsetup needs at least 80 columns and 25 rows: enlarge the terminal to go on";

// The BIOS code of a terminal key. function_key is true when ncurses' get_wch returned
// KEY_CODE_YES (value is then a KEY_* code), false for a character (value is its Unicode
// code point). Returns kUnknownKey for what has no BIOS code; KEY_RESIZE also gives
// kUnknownKey (the backend handles it before decoding).
uint16_t decode_key(bool function_key, uint32_t value);

// How one PC attribute looks on a terminal with `colors` colours (0 for a terminal without
// colour): curses colour numbers and the video attributes that stand in where colours lack.
struct CellLook {
  short fg = 7;
  short bg = 0;
  bool bold = false;     // bright foreground on a terminal of fewer than 16 colours
  bool blink = false;    // attribute bit 7 on a terminal of fewer than 16 colours
  bool reverse = false;  // a background on a terminal without colour
  bool operator==(const CellLook&) const = default;
};
CellLook cell_look(uint8_t attr, int colors);

// What stands on the terminal for one CP437 byte.
struct Glyph {
  enum Kind { kWide, kLineDrawing, kAscii };
  Kind kind;
  // kWide: the Unicode character; kLineDrawing: the ncurses line-drawing index (the 'q' of
  // ACS_HLINE); kAscii: the ASCII character.
  char32_t value;
  bool operator==(const Glyph&) const = default;
};
Glyph glyph_for(uint8_t c, bool utf8);

class Terminal : public Screen, public Keyboard {
 public:
  // Takes over the terminal on standard input and output. Fails, leaving the terminal as it
  // was, when they are not a terminal, ncurses cannot drive it, it is smaller than 80x25, or a
  // Terminal is already open; the Error's reason says which, for the caller to print (the
  // caller ends the program with exit code 1). Until restore() or destruction, the terminal is
  // also restored on exit() and on SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGABRT (after which the
  // signal takes its default course).
  static Result<std::unique_ptr<Terminal>> open();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Screen& screen() { return *this; }
  Keyboard& keyboard() { return *this; }

  // Draws the cells that changed since the last refresh and places the cursor.
  void refresh() override;
  void beep() override;
  bool key_waiting() override;
  // Waits for a key. Should the terminal's input be lost for good (end of file), the terminal
  // is restored and the program ends with exit code 1: no key can ever come.
  uint16_t read_key() override;
  void flush() override;

  // Leaves full-screen mode and gives the terminal back as it was; safe to call twice.
  void restore();
  // Once restored: writes the program's last words (CP437) in yellow, where they stay, and a
  // line feed after them so that the shell's prompt starts on a line of its own (standard
  // output is a terminal here: open() made sure of it).
  void write_last_words(std::string_view cp437);

 private:
  Terminal() = default;
  void paint(int row, int col, const Cell& cell);
  short pair_for(short fg, short bg);
  void resized();
  bool take_key(int status, uint32_t value);

  void* screen_ = nullptr;  // the ncurses SCREEN
  bool utf8_ = false;
  int colors_ = 0;
  bool drawn_ = false;         // shown_ holds what the terminal shows
  bool too_small_ = false;     // the terminal is now smaller than 80x25
  bool notice_shown_ = false;  // kTooSmallNotice stands on the terminal
  std::array<std::array<Cell, kScreenCols>, kScreenRows> shown_{};
  std::array<short, 256> pairs_{};  // curses pair of each fg + 16 * bg, 0 for none yet
  short next_pair_ = 1;
  std::deque<uint16_t> pending_;  // keys key_waiting() has taken in
};

}  // namespace mailpal
