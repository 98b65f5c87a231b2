// The frame of the setup program: the start-up screen, choosing and loading the configuration
// file with its version rule, the main menu and its dispatch to the editors, Quit & Save with
// its confirmation, Quit & Abort, the save itself and the exit screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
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

// A random number from the system's source, for names nobody can foresee.
uint32_t random_draw();

// Writes the whole record to name without ever leaving a part-written file under that name:
// the bytes go to a new temporary file in its folder (temporary_save_name of a draw, made by an
// exclusive create, so never through a link or over a file planted in advance; a name that
// is taken makes it draw again), which replaces name only once all 1136 bytes are written,
// flushed to the disk and closed; the folder is flushed after the rename. The new file keeps
// the permission bits of the old. A read-only file under name is refused (EACCES), as DOS
// would. On failure name is left as it was and the temporary file is removed. Stop requests
// are held off from the temporary file's creation until it is renamed or removed, so one that
// ends the program during the save leaves no temporary file behind.
Status save_config(Disk& disk, StopRequestHold& stop_requests, const std::string& name,
                   const ConfigRecord& record,
                   const std::function<uint32_t()>& draw = random_draw);

// The name of the temporary file a save writes first: "MP", the low 24 bits of draw as six
// hexadecimal digits, ".$$$" (an 8.3 name for FAT).
std::string temporary_save_name(uint32_t draw);
// True for a name temporary_save_name gives, in any case.
bool is_temporary_save_name(std::string_view name);

}  // namespace mailpal
