// The frame of the setup program: the start-up screen, choosing the configuration file and its
// version rule, the main menu and its dispatch to the editors, Quit & Save with its
// confirmation, Quit & Abort, the closing message and the exit screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "setup/state.h"

namespace mailpal {

// The last words of every run, in yellow at the top left of the wiped screen.
constexpr std::string_view kExitText = "Exit PALSETUP";

// Runs one setup session. args are the command-line arguments after the program name, options
// already dealt with (command_line.h); only the first is looked at, as the file. Returns the
// exit code: 0 for every normal end (the version error included), 1 when the save failed.
int run_palsetup(const std::vector<std::string>& args, SetupState& state, SetupServices& services);

// Waits up to n ticks of the BIOS clock; a key pressed meanwhile is read, discarded and ends
// the wait at once. Returns true when a key ended it. n <= 0 returns at once.
bool wait_ticks(SetupServices& services, int n);

}  // namespace mailpal
