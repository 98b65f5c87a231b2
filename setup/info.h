// The CURRENT INFO window beside the main menu (active weekdays, time slot and the file being
// edited) and the About window with its scrolling line.
#pragma once

#include <string_view>

#include "setup/state.h"

namespace mailpal {

// Opens the CURRENT INFO window in its place and keeps its handle in the state.
void open_current_info(SetupState& state, SetupServices& services);
// Writes the title, the three labels and the three values over the window's previous content.
void draw_current_info(SetupState& state, SetupServices& services);
// Shows the About window in place of the CURRENT INFO window until a key is pressed; the key
// is discarded, the CURRENT INFO window is opened again.
void show_about(SetupState& state, SetupServices& services);

// The scrolling line's whole text: 52 blanks, the words, 52 blanks.
std::string_view about_scroll_text();
constexpr int kAboutScrollWidth = 46;

}  // namespace mailpal
