// The copy writer: writes the text of the forwarded copy of the message in hand; the netmail
// folder (NetmailFolder) gives it the file to write and places it under its number.
#pragma once

#include <cstdint>

#include "forwarder/state.h"

namespace mailpal {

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
