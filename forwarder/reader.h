// The stored message reader: opens stored message n of the netmail folder, tests its file time against the run's bounds, reads its header and the kludge
// block at the top of its text, and reads the text line by line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "forwarder/message.h"
#include "forwarder/state.h"

namespace mailpal {

enum class MessageRead {
  kNew,         // header and kludges read, input open
  kOld,         // outside the run's bounds: closed, nothing changed
  kPassedOver,  // not read this time: named on standard error, nothing open, the run goes on
                // (state.passed_over)
};

// Reads the file time of stored message n (the file state.netmail.message_file(n, found)
// names: found is the name the folder search found it under, if any) and, when it is not older than
// state.previous_run_time and older than state.scan_mark, opens the message and reads it into
// current: the header (zones and points derived from the kludges), origin_domain,
// own_copy, and the first text line after the kludge block in text_line, with input left open
// after it. Otherwise returns kOld, leaving current as it was: a message outside
// the bounds is never opened, and so is a message the journal names as forwarded already
// (the same number, file time and size). A file that cannot be read is named on standard error
// with the system's reason and passed over (kPassedOver), and the run goes on: a name
// that stands for no file (0012.MSG without 12.MSG, 5x.MSG, a message gone since the search)
// is no message; a message that is there and cannot be opened or read this time is held back
// (state.held_back), so the run timestamp is not renewed past it and a later run takes it.
// A link or anything else that is not a regular file is passed over without a word.
MessageRead read_message(ForwarderState& state, Services& services, CurrentMessage& current,
                         int32_t n, std::string_view found = {});

// Leaves a message of this file time to the next run: the run timestamp is renewed to no later
// than time.
void hold_back(ForwarderState& state, FileTime time);

enum class LineRead {
  kEndedByCr,  // a line ended by its CR
  kStopped,    // the end of the text, or a full buffer; text_line_end tells which
};

// Reads the next line of the text into current.text_line. Returns kEndedByCr when a line ended
// by its CR was read, kStopped at the end of the text (its NUL or the end of the file) with
// whatever followed the last CR in text_line, and as well when the line filled the 2047-byte
// buffer: 2047 bytes before a CR (kLimit; the rest of the line stays unread), or 2046 and the
// CR as the 2047th (kCr; the line is whole). LF bytes are dropped. With skip_empty set, empty
// lines are passed over.
LineRead read_text_line(CurrentMessage& current, bool skip_empty);

}  // namespace mailpal
