// The copy writer: writes the forwarded copy of the message in hand as a new stored message in
// the netmail folder, numbered one above the highest number present when it is written, and
// keeps the record of that highest number current without searching the folder for every copy.
#pragma once

#include <cstdint>

#include "forwarder/state.h"

namespace mailpal {

// Searches the netmail folder for its highest message number and records it, with the
// folder's modification time taken just before the search, for the numbering of the copies.
int32_t survey_highest_message_number(ForwarderState& state, Services& services);

// Writes the copy of state.current (read, selected and readdressed): the header with the time
// of writing and the configured attribute bits, its own MSGID, PID, INTL, TOPT and FMPT
// kludges, then the original's CHRS and CODEPAGE kludges, the three notes, and the message
// text from text_line to its end. The copy is written under a hidden temporary name and only
// then named N.MSG, never replacing a file. Prints "Writing mail-pal copy N" with the number
// it got. Returns false when the copy could not be written: the temporary file is removed and
// the reason is on standard error. Returns false with current.changed_while_read set, and
// nothing on standard error, when the message's file time changed while it was copied
// (another program still writing it). Leaves current.input open.
bool write_copy(ForwarderState& state, Services& services);

}  // namespace mailpal
