// The frame of the setup program: the start-up screen, choosing and loading the configuration
// file with its version rule, the main menu and its dispatch to the editors, Quit & Save with
// its confirmation, Quit & Abort, the save itself and the exit screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "setup/state.h"

namespace mailpal {

// The last words of every run, in yellow at the top left of the wiped screen.
constexpr std::string_view kExitText = "Exit PALSETUP";

// Runs one setup session. args are the command-line arguments after the program name, options
// already dealt with (command_line.h); only the first is looked at, as the file. Returns the exit code: 0 for every normal end (the
// version error included), 1 when the configuration could not be saved.
int run_palsetup(const std::vector<std::string>& args, SetupState& state, SetupServices& services);

// Waits up to n ticks of the BIOS clock; a key pressed meanwhile is read, discarded and ends
// the wait at once. Returns true when a key ended it. n <= 0 returns at once.
bool wait_ticks(SetupServices& services, int n);

// Writes the whole record to name without ever leaving a part-written file under that name:
// the bytes go to a temporary file beside it, which replaces name only once all 1136 bytes are
// written and closed. A read-only file under name is refused (EACCES), as DOS would. On failure
// name is left as it was and the temporary file is removed.
Status save_config(Disk& disk, const std::string& name, const ConfigRecord& record);

// The temporary file a save writes first, in the same folder: the file name's stem with the
// extension "$$$" (or "$$~" when the name itself ends in ".$$$").
std::string temporary_name_for(const std::string& name);

}  // namespace mailpal
