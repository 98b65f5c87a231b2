// The setup program's command line: the help and version options, refusing any other option,
// and which configuration file an argument names (a bare name in the current folder, or that
// file in the folder the argument names).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/result.h"

namespace mailpal {

constexpr std::string_view kSetupVersion = "palsetup 3.40\n";

// Windows has no manual pages, and its paths are drive letters and backslashes.
constexpr std::string_view kSetupUsage =
    "Usage: palsetup [FILE]\n"
#ifdef _WIN32
    "Edits the Mail-Pal configuration FILE (MAILPAL.CFG when none is given) in the\n"
    "console window, 80 columns and 25 rows (on 24 the help line takes the last).\n"
    "A bare name is that file in the current folder (name cut to 8 characters and\n"
    "extension to 3, upper case); with a folder, the file of that name in that folder\n"
    "(palsetup C:\\FIDO\\MAILPAL.CFG).\n"
#else
    "Edits the Mail-Pal configuration FILE (MAILPAL.CFG when none is given) on a\n"
    "full-screen text screen; the terminal needs at least 80 columns and 24 rows.\n"
    "A bare name is that file in the current folder (name cut to 8 characters and\n"
    "extension to 3, upper case); with a folder, the file of that name in that folder.\n"
#endif
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "Exit status: 0 saved, aborted or a file of another version refused;\n"
    "1 the terminal cannot be used, the file could not be saved, or a wrong option.\n"
#ifdef _WIN32
    "The manual is palsetup.txt, beside palsetup.exe.\n";
#else
    "See palsetup(1).\n";
#endif

// What the command line asks for. Every argument that starts with '-' is an option; the first
// other argument is the file, and further ones are ignored.
struct SetupCommand {
  enum Action { kEdit, kHelp, kVersion, kRefused };
  Action action = kEdit;
  // kRefused: the option refused.
  std::string refused;
};
SetupCommand parse_setup_command_line(const std::vector<std::string>& args);

// The folder part of a file argument, as typed: everything up to its last "\" or "/", or
// just a drive "X:"; empty for a bare name (the current folder).
std::string config_folder_from_argument(std::string_view argument);

// The configuration file name for a command-line argument: its file name (at most 8
// characters) and extension (the last full stop and at most 3 characters), upper-cased.
std::string config_name_from_argument(std::string_view argument);

// A folder named by the argument must be there: the edits would otherwise be lost at the save.
// ENOENT, naming the folder, when it is not.
Status check_config_folder(Disk& disk, std::string_view argument);

}  // namespace mailpal
