// The configuration check (mailpal --check): reads MAILPAL.CFG as a run would, changes
// nothing, and shows what the record says, where its paths lead on this host, and what would
// keep a run from forwarding mail.
#pragma once

#include <string>
#include <vector>

#include "forwarder/state.h"

namespace mailpal {

// What would keep a run from forwarding mail, one sentence each, in the order the report
// lists them.
std::vector<std::string> configuration_problems(const Settings& settings, Disk& disk);

// Finds and reads the configuration (state.options.config_file_name, else in the MAILPAL folder),
// prints the report on standard output and returns 0 when it found no problem, 1 when it found
// any. A configuration that is not found is "Can't find" on standard error and 1, as for a run.
// mailpal --list: the newest forwards the netmail folder's record of forwarded messages holds,
// oldest first, one a line: when, the message's number, its copy's, sender and subject.
// Exit code 0, or 1 when the configuration or the record cannot be read.
int list_forwards(const ForwarderState& state, Services& services);

int check_configuration(const ForwarderState& state, Services& services);

}  // namespace mailpal
