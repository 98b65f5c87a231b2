// The copy writer: writes the text of the forwarded copy of the message in hand; the netmail
// folder (NetmailFolder) gives it the file to write and places it under its number.
#pragma once

#include <cstdint>

#include "forwarder/message.h"
#include "forwarder/state.h"

namespace mailpal {

// Writes the copy of current (read, selected and readdressed): the header with the time
// of writing and the configured attribute bits, its own MSGID, PID, INTL, TOPT and FMPT
// kludges, then the original's CHRS and CODEPAGE kludges, the three notes, and the message
// text from text_line to its end. The copy is written under a hidden temporary name and only
// then named N.MSG, never replacing a file. Prints "Writing mail-pal copy N" with the number
// it got. Returns false when the copy could not be written: the temporary file is removed and
// the reason is on standard error. Returns false with current.changed_while_read set, and
// nothing on standard error, when the message's file time changed while it was copied
// (another program still writing it). Returns false with current.left_to_next_run set when
// the message is left to the next run and held back (state.held_back): its text does not end
// with its NUL and its file time is within kSettleSeconds of the mark (a tosser still writing
// it in place), or it could not be read whole (named on standard error, state.passed_over).
// Once the copy is in place under its number it is recorded in the folder's journal. Leaves
// current.input open.
bool write_copy(ForwarderState& state, Services& services, CurrentMessage& current);

// How recent a message's file time must be, against the run's mark, for a text without its NUL
// to count as still being written.
inline constexpr int64_t kSettleSeconds = 5;

}  // namespace mailpal
