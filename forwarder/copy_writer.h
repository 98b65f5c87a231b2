// The copy writer: writes the text of the forwarded copy of the message in hand; the netmail
// folder (NetmailFolder) gives it the file to write and places it under its number.
#pragma once

#include <cstdint>

#include "forwarder/message.h"
#include "forwarder/state.h"

namespace mailpal {

enum class CopyVerdict {
  kPlaced,  // in place under its number and recorded in the journal
  kFailed,  // not written: the temporary file is removed, the reason on standard error
  // The message's file time changed while it was copied (another program still writing it);
  // nothing on standard error.
  kChangedWhileRead,
  // Left to the next run and held back (state.held_back): its text does not end with its NUL
  // and its file time is within kSettleSeconds of the mark (a tosser still writing it in
  // place), or it could not be read whole (named on standard error, state.passed_over).
  kLeftToNextRun,
  // The record of forwarded messages names what the message says: forwarded before, no copy.
  kForwardedBefore,
};

// Writes the copy of current (read, selected and readdressed): the header with the time
// of writing and the configured attribute bits, its own MSGID, PID, INTL, TOPT and FMPT
// kludges, then the original's CHRS and CODEPAGE kludges, the three notes, and the message
// text from text_line to its end. The netmail folder gives it a hidden temporary file and
// then names it N.MSG, never replacing a file. Prints "Writing mail-pal copy N" with the number
// it got. Leaves current.input open.
CopyVerdict write_copy(ForwarderState& state, Services& services, CurrentMessage& current);

// How recent a message's file time must be, against the run's mark, for a text without its NUL
// to count as still being written.
inline constexpr int64_t kSettleSeconds = 5;

}  // namespace mailpal
