// Start-up of a forwarder run: the options, the banner, loading MAILPAL.CFG into the settings,
// and the version check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forwarder/state.h"

namespace mailpal {

constexpr std::string_view kMailpalVersion = "mailpal 3.40\n";

// Windows has no manual pages, and its paths are drive letters and backslashes.
constexpr std::string_view kMailpalUsage =
    "Usage: mailpal [/C:file] [/D] [/Q]\n"
    "       mailpal --check [/C:file]\n"
    "       mailpal --list [/C:file]\n"
    "Forwards new netmail for the watched names to the deputy, as MAILPAL.CFG says.\n"
    "  /C:file, /C=file  the configuration file (MAILPAL.CFG when none is given)\n"
#ifdef _WIN32
    "                    for example /C:C:\\FIDO\\MAILPAL.CFG\n"
#endif
    "  /D                debug: any day and time, MAILPAL.TIM is left as it is\n"
    "  /Q                quiet: errors and \"No timestamp file found\" only\n"
    "  --check           show what the configuration says and what is wrong with it;\n"
    "                    changes nothing\n"
    "  --list            show the newest messages forwarded, with their copies\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "Environment:\n"
    "  MAILPAL           folder searched for the configuration when it is not found\n"
#ifdef _WIN32
    "                    under its name (set MAILPAL=C:\\FIDO)\n"
    "  TASK              the number put into the log path for $TASK$ (0 when unset)\n"
    "  MAILPAL_DRIVE_X   folder that stands for drive X: in the paths, for a drive\n"
    "                    this machine lacks (set MAILPAL_DRIVE_C=D:\\BBS)\n"
#else
    "                    under its name\n"
    "  TASK              the number put into the log path for $TASK$ (0 when unset)\n"
    "  MAILPAL_DRIVE_X   host folder of the DOS drive X: in the paths (else /)\n"
#endif
    "Exit status: 0 done, also outside the active days and time slot, and a check\n"
    "without problems; 1 an error (on standard error) or a check with problems.\n"
#ifdef _WIN32
    "The manual is mailpal.txt, beside mailpal.exe.\n";
#else
    "See mailpal(1).\n";
#endif

// --help or -h anywhere among the arguments prints the usage, else --version the version;
// either answers instead of a run and gives the exit code 0. Nothing when neither is there.
std::optional<int> answer_help_or_version(const std::vector<std::string>& args,
                                          Console& console);

// Takes the options /C, /D and /Q from left to right (args are the arguments after the
// program name), and --check. Returns false after printing "Unknow flag specified" for any
// other option.
bool parse_options(const std::vector<std::string>& args, ForwarderState& state, Console& console);

// Clears the text screen and writes the three-colour banner.
void show_banner(Console& console);

// Finds and loads the configuration into state.settings and checks the version and the folder
// paths. Returns false after printing the reason on standard error ("Can't find", "Wrong
// version", "The netmail path of MAILPAL.CFG is empty").
bool load_configuration(ForwarderState& state, Services& services);

// The whole start-up: help or version, options, banner, configuration. With --check it stops
// after the options, for the caller to run the check instead. Returns the exit code when the
// run must end here, nothing when it goes on.
std::optional<int> start_up(const std::vector<std::string>& args, ForwarderState& state,
                            Services& services);

}  // namespace mailpal
