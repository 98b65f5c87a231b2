// The real PC text screen and keyboard on a terminal, through wide ncurses: the 80x25 cells are
// shown at the terminal's top left (CP437 as Unicode, or the line-drawing set and ASCII where
// the locale is not UTF-8; PC colours; on 24 rows as pc_row_shown says), and the bytes the
// terminal sends for keys come back as BIOS key codes through the KeyDecoder.
// The pure mapping functions below are what the backend is made of; tests call them directly.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/keys/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/result.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace mailpal {

// The smallest terminal palsetup works on: 80x24, the size nearly every terminal opens at.
constexpr int kMinimumRows = kScreenRows - 1;

// Shown in place of the screen while the terminal, resized during a run, is smaller than
// 80x24; keys pressed meanwhile are refused with the bell.
constexpr const char* kTooSmallNotice =
    "palsetup needs at least 80 columns and 24 rows: enlarge the terminal to go on";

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

class CursesTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output. Fails, leaving the terminal as it
  // was, when they are not a terminal, ncurses cannot drive it or it cannot place the cursor
  // (TERM=dumb), it is smaller than 80x24, or a CursesTerminal is already open; the Error's reason says which, for the caller to print (the
  // caller ends the program with exit code 1). Until restore() or destruction, the terminal is
  // also restored on exit() and on SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGABRT (after which the
  // signal takes its default course).
  static Result<std::unique_ptr<CursesTerminal>> open();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // Draws the cells that changed since the last refresh and places the cursor.
  void refresh() override;
  void beep() override;
  bool key_waiting() override;
  // Waits for a key. Should the terminal's input be lost for good (end of file), the terminal
  // is restored and the program ends with exit code 1: no key can ever come.
  uint16_t read_key() override;
  void flush() override;

  // Leaves full-screen mode and gives the terminal back as it was; safe to call twice.
  void restore() override;
  // The line feed after the last words starts the shell's prompt on a line of its own
  // (standard output is a terminal here: open() made sure of it).
  void write_last_words(std::string_view cp437) override;

 private:
  CursesTerminal() = default;
  void paint(int row, int col, const Cell& cell);
  short pair_for(short fg, short bg);
  void resized();
  int next_byte(int timeout_ms);
  bool take_input(int timeout_ms);
  void decode_input(bool more_may_follow);

  void* screen_ = nullptr;  // the ncurses SCREEN
  bool utf8_ = false;
  int colors_ = 0;
  int rows_ = kScreenRows;     // the terminal's rows, up to 25
  bool too_small_ = false;     // the terminal is now smaller than 80x24
  bool notice_shown_ = false;  // kTooSmallNotice stands on the terminal
  std::array<short, 256> pairs_{};  // curses pair of each fg + 16 * bg, 0 for none yet
  short next_pair_ = 1;
  KeyDecoder decoder_{false};
  std::string input_;             // bytes the terminal sent that are not yet a whole key
  std::deque<uint16_t> pending_;  // keys key_waiting() has taken in
};

}  // namespace mailpal
