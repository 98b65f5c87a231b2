// A console for tests: it keeps standard output and standard error apart as the raw CP437
// bytes the program wrote, and the text-screen calls of the banner as a list of events.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace mailpal {

// One call on the text screen.
struct ScreenEvent {
  enum class Kind { kClear, kColour, kText };
  Kind kind = Kind::kClear;
  int colour = 0;    // for kColour
  std::string text;  // for kText, CP437 bytes

  static ScreenEvent clear() { return {Kind::kClear, 0, {}}; }
  static ScreenEvent colour_of(int c) { return {Kind::kColour, c, {}}; }
  static ScreenEvent text_of(std::string_view t) { return {Kind::kText, 0, std::string(t)}; }
  bool operator==(const ScreenEvent&) const = default;
};

// So that a failed comparison shows the events readably.
void PrintTo(const ScreenEvent& e, std::ostream* os);

class FakeConsole : public Console {
 public:
  std::string out_text;  // everything written to standard output
  std::string err_text;  // everything written to standard error
  std::string all_text;  // both, in the order written
  std::vector<ScreenEvent> screen;
  // False stands for a run without a terminal (cron): the screen calls record nothing.
  bool has_terminal = true;
  // True stands for standard output and error on a terminal: end_output() then ends an open
  // last line with a line feed, as the real console does. False (the default): into files.
  bool output_is_terminal = false;
  bool output_ended = false;  // end_output() was called

  void out(std::string_view cp437) override {
    out_text.append(cp437);
    all_text.append(cp437);
  }
  void err(std::string_view cp437) override {
    err_text.append(cp437);
    all_text.append(cp437);
  }
  void screen_clear() override {
    if (has_terminal) screen.push_back(ScreenEvent::clear());
  }
  void screen_colour(int pc_colour) override {
    if (has_terminal) screen.push_back(ScreenEvent::colour_of(pc_colour));
  }
  void screen_write(std::string_view cp437) override {
    if (has_terminal) screen.push_back(ScreenEvent::text_of(cp437));
  }
  // The line feed goes to the channel that wrote last.
  void end_output() override {
    output_ended = true;
    if (!output_is_terminal || all_text.empty() || all_text.back() == '\n') return;
    if (!err_text.empty() && all_text.ends_with(err_text)) {
      err_text.push_back('\n');
    } else {
      out_text.push_back('\n');
    }
    all_text.push_back('\n');
  }

  // The text of all screen_write calls joined.
  std::string screen_text() const;
};

}  // namespace mailpal
