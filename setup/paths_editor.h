// The editors of the three paths (netmail folder, log file, semaphore folder) and of the
// deputy's name and address. They change the record in memory only.
#pragma once

#include <span>

#include "setup/state.h"

namespace mailpal {

void edit_system_paths(SetupState& state, SetupServices& services);
void edit_deputy_name(SetupState& state, SetupServices& services);
// Stores only an address that parses (zone:net/node[.point][@domain]); a text that does not
// is refused with its reason on the help line.
void edit_deputy_address(SetupState& state, SetupServices& services);

// The stored form of an edited path, in place: trailing blanks removed, then one trailing
// backslash, then a..z upper-cased. text holds a NUL-terminated text.
void tidy_path(std::span<char> text);

}  // namespace mailpal
