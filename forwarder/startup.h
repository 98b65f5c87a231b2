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

// Takes the options /C, /D and /Q from left to right (args are the arguments after the
// program name). Returns false after printing "Unknow flag specified" for any other option.
bool parse_options(const std::vector<std::string>& args, ForwarderState& state, Console& console);

// Clears the text screen and writes the three-colour banner.
void show_banner(Console& console);

// Reads the numbers of a "zone:net/node.point" address into address; numbers that are not
// there are 0 (a missing point as well). Returns how many numbers were read.
int parse_deputy_address(std::string_view text, FidoAddress& address);

// The slot minutes from "hh:mm-hh:mm"; numbers that are not there count as 0.
void parse_time_slot(std::string_view text, int16_t& start_minute, int16_t& end_minute);

// The name of the folder path that a run cannot do without and the record leaves empty
// ("netmail path", "semaphore path"), the first one of them; nothing when both are set.
std::optional<std::string_view> empty_path_field(const ConfigRecord& config);

// Finds and loads the configuration, derives the run values and checks the version and the
// folder paths. Returns false after printing the reason on standard error ("Can't find",
// "Wrong version", "The netmail path of MAILPAL.CFG is empty").
bool load_configuration(ForwarderState& state, Services& services);

// The whole start-up: options, banner, configuration. Returns the exit code when the run must
// end here, nothing when it goes on.
std::optional<int> start_up(const std::vector<std::string>& args, ForwarderState& state,
                            Services& services);

}  // namespace mailpal
