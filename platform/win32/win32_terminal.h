// palsetup's PC text screen and keyboard on a Windows console, which has the PC's cells
// natively: a screen buffer of its own, 80x25 (80x24 in a console window of 24 rows, shown as
// pc_row_shown says), written cell by cell (the CP437 character's
// Unicode form and the PC attribute, whose bits the console's colours share), and the
// console's key events, which carry the PC scan codes. Windows builds only.
#pragma once

#include <array>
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

class Win32Terminal : public Terminal {
 public:
  // Takes over the console of standard input and output: its own screen buffer becomes the
  // active one, and input comes as raw key events. Fails, leaving the console as it was, when
  // standard input or output is not a console or a Win32Terminal is already open. Until
  // restore() or destruction the console is also restored on exit() and when the console is
  // closed, Ctrl+Break is pressed or the system shuts down.
  static Result<std::unique_ptr<Win32Terminal>> open();
  ~Win32Terminal() override;
  Win32Terminal(const Win32Terminal&) = delete;
  Win32Terminal& operator=(const Win32Terminal&) = delete;

  // Writes the cells that changed since the last refresh and places the cursor.
  void refresh() override;
  void beep() override;
  bool key_waiting() override;
  // Waits for a key. Should the console's input fail for good, the console is restored and
  // the program ends with exit code 1: no key can ever come.
  uint16_t read_key() override;
  void flush() override;

  // Gives the console back as it was: its own screen buffer, input mode and cursor.
  void restore() override;
  void write_last_words(std::string_view cp437) override;

 private:
  Win32Terminal() = default;
  // Takes the key events that are waiting, without waiting; true when a key is in pending_.
  bool take_events(bool wait);
  bool decode_pending(bool more_may_follow);

  void* input_ = nullptr;     // the console's input handle
  void* original_ = nullptr;  // the screen buffer active before
  void* buffer_ = nullptr;    // ours; nullptr once restored
  unsigned long input_mode_ = 0;
  int rows_ = kScreenRows;  // rows of our buffer: 24 where the console's window has fewer than 25
  KeyDecoder decoder_{true};
  std::string text_;              // characters of the key events, for the decoder
  std::deque<uint16_t> pending_;  // keys decoded, not yet read
};

}  // namespace mailpal
