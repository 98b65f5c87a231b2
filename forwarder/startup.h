// Start-up of a forwarder run: the options, the banner, loading MAILPAL.CFG and the run values
// derived from it (name counts, the deputy's address numbers, the time slot, the log path with
// the task number), and the version check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forwarder/state.h"

namespace mailpal {

constexpr std::string_view kMailpalVersion = "mailpal 3.40\n";

constexpr std::string_view kMailpalUsage =
    "Usage: mailpal [/C:file] [/D] [/Q]\n"
    "       mailpal --check [/C:file]\n"
    "Forwards new netmail for the watched names to the deputy, as MAILPAL.CFG says.\n"
    "  /C:file, /C=file  the configuration file (MAILPAL.CFG when none is given)\n"
    "  /D                debug: any day and time, MAILPAL.TIM is left as it is\n"
    "  /Q                quiet: errors and \"No timestamp file found\" only\n"
    "  --check           show what the configuration says and what is wrong with it;\n"
    "                    changes nothing\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "Environment:\n"
    "  MAILPAL           folder searched for the configuration when it is not found\n"
    "                    under its name\n"
    "  TASK              the number put into the log path for $TASK$ (0 when unset)\n"
    "  MAILPAL_DRIVE_X   host folder of the DOS drive X: in the paths (else /)\n"
    "Exit status: 0 done, also outside the active days and time slot, and a check\n"
    "without problems; 1 an error (on standard error) or a check with problems.\n"
    "See mailpal(1).\n";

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

// The slot minutes from "hh:mm-hh:mm"; numbers that are not there count as 0.
void parse_time_slot(std::string_view text, int16_t& start_minute, int16_t& end_minute);

// Reads the configuration under config_file_name, else in the MAILPAL folder, into
// state.config, and derives the run values (name counts, the deputy's address numbers, the
// slot minutes, the log path with the task number). Returns where it was read from, nothing
// when neither place gives a file. Prints nothing.
struct ConfigSource {
  std::string path;                 // the DOS path the record was read from
  std::string stored_logging_file;  // the log path as stored, before the task number
};
std::optional<ConfigSource> read_configuration(ForwarderState& state, Services& services);

// The name of the folder path that a run cannot do without and the loaded configuration leaves
// empty ("netmail path", "semaphore path"), the first one of them; nothing when both are set.
std::optional<std::string_view> empty_path_field(const ForwarderState& state);

// Finds and loads the configuration, derives the run values and checks the version and the
// folder paths. Returns false after printing the reason on standard error ("Can't find",
// "Wrong version", "The netmail path of MAILPAL.CFG is empty").
bool load_configuration(ForwarderState& state, Services& services);

// The whole start-up: help or version, options, banner, configuration, or the configuration
// check that --check asks for instead of a run. Returns the exit code when the run must end
// here, nothing when it goes on.
std::optional<int> start_up(const std::vector<std::string>& args, ForwarderState& state,
                            Services& services);

}  // namespace mailpal
