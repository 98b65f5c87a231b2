#include "setup/info.h"

#include <string>

#include "setup/frame.h"

namespace mailpal {

namespace {

const std::string& scroll_text() {
  static const std::string text =
      std::string(52, ' ') +
      "Mail-Pal watches your netmail folder and sends a copy of every message for the names "
      "you choose on to your deputy, at the FidoNet address you give, on the days and in the "
      "hours you set.  Run MAILPAL from your mailer's event schedule and PALSETUP whenever "
      "the board's set-up changes.  Thank you for using Mail-Pal !" +
      std::string(52, ' ');
  return text;
}

void draw_about_lines(Toolkit& tk, WindowHandle w) {
  tk.wn_putsa(w, 3, 5,
              "  \xFEMAIL-PAL\xFE"
              "3.40\xFE"
              "AUTOMATED\xFENETMAIL\xFE"
              "FORWARDER\xFE",
              0x0E);
  tk.wn_putsa(w, 4, 5, "   Netmail copies for the deputy of your board", 0x0B);
  tk.wn_putsa(w, 5, 5, "       Made by the Mail-Pal project team", 0x09);
  tk.wn_putsa(w, 7, 5, "  Free software: use it, change it and pass it on", 0x03);
  tk.wn_putsa(w, 8, 5, "      together with its source code.", 0x03);
  tk.wn_putsa(w, 9, 5, "        Compiled on Sunday 7-Aug-1994", 0x03);
  tk.wn_putsa(w, 11, 5, "  Faults and wishes go to the project's issue list;", 0x03);
  tk.wn_putsa(w, 12, 5, "      no warranty of any kind is given.", 0x03);
}

// Runs the scrolling line until a key: one waiting between two steps, or one pressed during a
// pause (which wait_ticks takes), ends it, and exactly that key is discarded.
void scroll_until_key(SetupServices& services, WindowHandle w) {
  Toolkit& tk = services.toolkit;
  const std::string_view text = scroll_text();
  const size_t last = text.size() - kAboutScrollWidth;
  for (;;) {
    for (size_t p = 0; p < last; ++p) {
      if (tk.key_waiting()) break;
      tk.wn_putsa(w, 1, 5, text.substr(p, kAboutScrollWidth), 0x0C);
      if (wait_ticks(services, 2)) return;
    }
    if (tk.key_waiting()) {
      tk.read_key();
      return;
    }
  }
}

}  // namespace

std::string_view about_scroll_text() { return scroll_text(); }

void open_current_info(SetupState& state, SetupServices& services) {
  state.info_window =
      services.toolkit.wn_open(WindowStyle::kFramedShadow, 6, 35, 35, 3, 0x03, 0x0B);
}

void draw_current_info(SetupState& state, SetupServices& services) {
  Toolkit& tk = services.toolkit;
  WindowHandle w = state.info_window;
  const ConfigRecord& r = state.record;
  tk.wn_titlea(w, " CURRENT INFO ", 0x1E);
  tk.wn_puts(w, 0, 2, "Active Weekdays : ");
  tk.wn_putsa(w, 0, 20, field_text(std::span<const char>(r.active_days.data(), 7)), 0x0E);
  tk.wn_puts(w, 1, 2, "Active Timeslot : ");
  tk.wn_putsa(w, 1, 20, field_text(std::span<const char>(r.active_timeslot.data(), 11)), 0x0E);
  tk.wn_puts(w, 2, 2, "Active Config File : ");
  tk.wn_putsa(w, 2, 23, state.config_file_name, 0x0E);
}

void show_about(SetupState& state, SetupServices& services) {
  Toolkit& tk = services.toolkit;
  tk.wn_close(state.info_window);
  state.info_window = kNoWindow;
  {
    ScopedWindow w = tk.open_scoped(WindowStyle::kFramedShadow, 7, 10, 58, 14, 0x07, 0x0B);
    draw_about_lines(tk, w);
    scroll_until_key(services, w);
  }
  open_current_info(state, services);
}

}  // namespace mailpal
