#include "forwarder/copy_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/config_record.h"
#include "forwarder/reader.h"

namespace mailpal {

namespace {

constexpr size_t kOutputChunk = 8192;

// Buffered writing of the copy; the first error is kept and stops further writes.
class CopyOutput {
 public:
  explicit CopyOutput(File& file) : file_(file) { buffer_.reserve(kOutputChunk); }
  void put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= kOutputChunk) flush();
  }
  void put(std::string_view text) {
    while (!text.empty()) {
      size_t take = std::min(text.size(), kOutputChunk - buffer_.size());
      buffer_.append(text.data(), take);
      text.remove_prefix(take);
      if (buffer_.size() >= kOutputChunk) flush();
    }
  }
  void flush() {
    if (status_.ok() && !buffer_.empty()) status_ = file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  const Status& status() const { return status_; }

 private:
  File& file_;
  std::string buffer_;
  Status status_;
};

std::string date_time_field(const LocalTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", t.day % 100, month_name(t.month),
                t.year % 100, t.hour % 100, t.minute % 100, t.second % 100);
  return text;
}

std::string address_text(int zone, int net, int node) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

// The copy's text before the body: its kludges and the three notes. Built in one buffer:
// it is made for every copy.
std::string copy_preamble(const ForwarderState& state, const CurrentMessage& current,
                          const LocalTime& local, uint32_t serial) {
  const MessageHeader& h = current.header;
  char serial_text[16];
  std::snprintf(serial_text, sizeof serial_text, "%8lx", static_cast<unsigned long>(serial));
  const std::string origin = address_text(h.origZone, h.origNet, h.origNode);
  std::string text;
  text.reserve(256 + current.forward_note.size());
  text.append("\x01MSGID: ").append(origin);
  if (!current.origin_domain.empty()) text.append("@").append(current.origin_domain);
  text.append(" ").append(serial_text).append("\r");
  text.append("\x01PID: MAILPAL+ 3.40\r");
  text.append("\x01INTL ")
      .append(address_text(h.destZone, h.destNet, h.destNode))
      .append(" ")
      .append(origin)
      .append("\r");
  if (h.destPoint != 0) text.append("\x01TOPT ").append(std::to_string(h.destPoint)).append("\r");
  if (h.origPoint != 0) {
    text.append("\x01"
                "FMPT ")
        .append(std::to_string(h.origPoint))
        .append("\r");
  }
  for (const std::string& kludge : current.charset_kludges) text.append(kludge).append("\r");
  text.append("* Message to my mailpal ")
      .append(state.settings.deputy_name)
      .append(" at ")
      .append(state.settings.deputy_address_text)
      .append("\r");
  // The date text ends with a line feed; a stored message's lines end with CR alone.
  std::string forwarded = date_text(local);
  if (!forwarded.empty() && forwarded.back() == '\n') forwarded.pop_back();
  text.append("* Forwarded on ").append(forwarded).append("\r");
  text.append(current.forward_note);
  return text;
}

// Copies the message text from text_line to its end, whole: a line longer than the line
// buffer goes on from where the buffer stopped, and a last line without its CR gets one. The
// text streams through; nothing holds more of it than a buffer. Returns false when a stop was
// requested.
bool copy_body(const ForwarderState& state, CurrentMessage& current, CopyOutput& out) {
  out.put(current.text_line);
  if (current.text_line_end != LineEnd::kLimit) out.put('\r');
  if (current.text_line_end == LineEnd::kEndOfText) return true;
  // Bytes written since the last CR: a line the text ends in the middle of.
  bool open_line = current.text_line_end == LineEnd::kLimit;
  // The text goes through a block at a time: each run of bytes between LFs is written whole,
  // and the text ends at its NUL, the end of the file or a read error.
  while (!current.text_ended) {
    std::string_view block = current.input->available();
    if (block.empty()) {
      current.text_ended = true;
      break;
    }
    size_t nul = block.find('\0');
    std::string_view text = block.substr(0, nul);
    for (size_t start = 0; start < text.size();) {
      size_t lf = std::min(text.find('\n', start), text.size());
      out.put(text.substr(start, lf - start));
      start = lf + 1;
    }
    size_t last = text.find_last_not_of('\n');
    if (last != std::string_view::npos) open_line = text[last] != '\r';
    if (nul != std::string_view::npos) {
      current.input->consume(nul + 1);
      current.text_ended = true;
      current.ended_by_nul = true;
      break;
    }
    current.input->consume(block.size());
    if (state.stop_requested() || !out.status().ok()) return !state.stop_requested();
  }
  if (open_line) out.put('\r');
  return true;
}

CopyVerdict fail_copy(ForwarderState& state, Services& services, const Error* error,
                      CopyVerdict verdict = CopyVerdict::kFailed) {
  state.netmail.abandon_copy(services.disk);
  // A stop requested by a signal is reported by whoever ends the run.
  if (error) services.console.err("\n\xFE CAN'T WRITE THE COPY: " + error->reason + "\n");
  return verdict;
}

// The copy's header: the original's, readdressed, with the time of writing, nothing read or
// paid, and the configured bits beside the original's file-attach bit.
MessageHeader copy_header(const ForwarderState& state, const CurrentMessage& current,
                          const LocalTime& local) {
  MessageHeader header = current.header;
  header.DateTime.fill('\0');
  set_field_text(header.DateTime, date_time_field(local));
  header.timesRead = 0;
  header.cost = 0;
  header.Attribute = static_cast<uint16_t>(state.settings.copy_flags |
                                           (current.header.Attribute & kFileAttached));
  return header;
}

// Whether the message was read whole and still as it was opened, once its copy is written:
// kPlaced when the copy may be placed; otherwise the copy is removed.
CopyVerdict judge_reading(ForwarderState& state, Services& services, CurrentMessage& current) {
  if (current.input->error()) {
    // Not read whole this time: passed over and left to a later run, which reads it again.
    Error error = *current.input->error();
    state.netmail.abandon_copy(services.disk);
    services.console.err("\n\xFE CAN'T READ THE NETMAIL " +
                         services.disk.host_name(state.netmail.message_file(current.number)) +
                         ": " + error.reason + "\n");
    state.passed_over = true;
    hold_back(state, current.opened_time);
    return CopyVerdict::kLeftToNextRun;
  }
  // Another program (a tosser) was still writing the message while we read it: what we copied
  // may be only its first part, and the message's new time puts it into the next run's bounds,
  // which would forward it a second time. The copy is dropped and the next run takes the
  // message whole.
  auto read_time = current.input->file()->mtime();
  if (read_time.ok() && !(*read_time == current.opened_time)) {
    return fail_copy(state, services, nullptr, CopyVerdict::kChangedWhileRead);
  }

  // A text that does not end with its NUL, stored just before the mark, is most likely one a
  // tosser is still writing in place (a pause between two writes leaves the file's time as it
  // was). It is left to the next run, which takes it whole; the run timestamp stays at its
  // time, so it is taken even if it never changes again. A whole message is taken at once.
  if (!current.ended_by_nul && !(current.opened_time.sec < state.scan_mark.sec - kSettleSeconds)) {
    hold_back(state, current.opened_time);
    return fail_copy(state, services, nullptr, CopyVerdict::kLeftToNextRun);
  }

  return CopyVerdict::kPlaced;
}

}  // namespace

CopyVerdict write_copy(ForwarderState& state, Services& services, CurrentMessage& current) {
  // One reading of the clock serves the whole copy: DateTime, the MSGID serial, the note.
  FileTime now = services.clock.now();
  LocalTime local = services.clock.local(now.sec);

  // The copy is as private as its original; owner only when its bits cannot be read.
  auto original = current.input->file()->permissions();
  auto created = state.netmail.begin_copy(services.disk, now, original.ok() ? *original : 0600);
  if (!created.ok()) return fail_copy(state, services, &created.error());
  std::unique_ptr<File> file = std::move(*created);
  // And owned as its original where the run may give it away (as root): a private message a
  // tosser stored for the mailer's user stays readable by the mailer that sends the copy.
  // Elsewhere the copy stays the run's own, as any new file.
  if (auto owner = current.input->file()->owner(); owner.ok()) (void)file->set_owner(*owner);

  CopyOutput out(*file);
  auto header_bytes = encode_header(copy_header(state, current, local));
  out.put(
      std::string_view(reinterpret_cast<const char*>(header_bytes.data()), header_bytes.size()));
  out.put(copy_preamble(state, current, local,
                        state.netmail.next_msgid_serial(services.disk, now.sec)));
  bool finished = copy_body(state, current, out);
  out.put('\0');
  out.flush();
  // A journal record will say that this copy is in place. Where the disk names its boot, a
  // kill loses nothing handed to the system, and after a restart of the system a record counts
  // only once the run's one flush has sealed it (journal.h): the copy needs no flush of its
  // own. Elsewhere the copy's text reaches the disk before the name it is placed under, and
  // that name before the record (below): a record that outlived its copy in a power loss
  // would pass the message over for good.
  const bool journaled = state.active_journal() != nullptr;
  // Elsewhere its writing starts now, so the run's flush of its copies at the end finds it
  // done; the copy needs no flush before its name, as the journal tells a restart.
  Status synced;
  if (finished && out.status().ok()) {
    synced = state.netmail.flushes_each_copy(journaled) ? file->sync() : file->start_writeback();
  }
  Status closed = file->close();
  if (!finished) return fail_copy(state, services, nullptr);
  if (!out.status().ok()) return fail_copy(state, services, &out.status().error());
  if (!synced.ok()) return fail_copy(state, services, &synced.error());
  if (!closed.ok()) return fail_copy(state, services, &closed.error());
  if (CopyVerdict read = judge_reading(state, services, current); read != CopyVerdict::kPlaced) {
    return read;
  }
  // The text has been read whole: what the message says is known now. One the record of
  // forwarded messages names (read since, renumbered, linked, restored, moved in) is passed
  // over, as is the second name of one this run forwarded.
  ForwardedRecord* record = state.netmail.record();
  const uint64_t digest = current.digest.value();
  if (record && record->knows(digest)) {
    fail_copy(state, services, nullptr);
    if (state.options.debug_mode && !state.options.quiet_mode) {
      services.console.out("\xFE Message " + std::to_string(current.number) +
                           " forwarded before, passed over\n");
    }
    return CopyVerdict::kForwardedBefore;
  }
  const MessageIdentity identity{current.number, current.opened_time, current.opened_size};
  auto placed =
      state.netmail.commit_copy(services.disk, journaled, state.previous_run_time, identity);
  if (!placed.ok()) return fail_copy(state, services, &placed.error());
  if (record) {
    ForwardedEntry entry;
    entry.digest = digest;
    entry.when = now.sec;
    entry.number = current.number;
    entry.copy = *placed;
    entry.fromUserName = current.header.fromUserName;
    entry.subject = current.header.subject;
    record->add(entry);
  }

  if (!state.options.quiet_mode) {
    services.console.out("\n\xFE Writing mail-pal copy " + std::to_string(*placed) + "\n");
  }
  return CopyVerdict::kPlaced;
}

}  // namespace mailpal
