#include "forwarder/copy_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "forwarder/reader.h"

namespace mailpal {

namespace {

// Numbering the copies. Each copy must be one above the highest number present when it is
// written, also when another program stores messages while we run. Searching the whole folder
// for every copy would make a run quadratic in the folder's size, so the highest number is
// remembered together with the folder's modification time (nanoseconds): every file added,
// renamed or removed in the folder changes that time. Before each change of our own (creating
// the temporary file, renaming it) the time is read again; while it equals the one recorded
// after our own last change, nobody else has changed the folder and the remembered number is
// still the highest. When it differs, the folder is searched afresh. A survey records the time
// read just before its search, so a file added during the search shows as a change. What no
// time stamp can show, a file stored by another program in the instant between one of our
// changes and our reading of the time after it, is caught where it matters: the copy is named
// with a rename that never replaces a file, and a name taken since our survey (EEXIST) makes us
// search again and take the next free number.
constexpr int kMaxNumberAttempts = 1000;
constexpr int kMaxTempAttempts = 100;
constexpr size_t kOutputChunk = 8192;

// unchanged, when given, tells whether the folder's time showed no change by anyone else
// (true) or the folder was searched afresh (false).
int32_t current_highest(ForwarderState& state, Services& services, bool* unchanged = nullptr) {
  auto time = services.disk.mtime(netmail_folder(state));
  bool same = state.highest_known && time.ok() && *time == state.highest_folder_time;
  if (unchanged) *unchanged = same;
  if (same) return state.highest_number;
  // Another program changed the folder. The watch started before our survey names every file
  // that came or went since, so the highest number follows from those names alone, unless the
  // file of the highest number went; a search of the whole folder at every change would cost
  // a busy tosser's folder its whole size at each copy.
  std::vector<FolderWatch::Change> changes;
  if (state.highest_known && time.ok() && state.folder_watch &&
      state.folder_watch->changes(changes)) {
    bool highest_gone = false;
    int32_t highest = state.highest_number;
    for (const auto& change : changes) {
      auto n =
          dos_wildcard_match("*.MSG", change.name) ? message_number(change.name) : std::nullopt;
      if (!n) continue;
      if (change.added) highest = std::max(highest, *n);
      if (!change.added && *n >= state.highest_number) highest_gone = true;
    }
    if (!highest_gone) {
      state.highest_number = highest;
      state.highest_folder_time = *time;
      return highest;
    }
  }
  return survey_highest_message_number(state, services);
}

// Naming the copy N.MSG must not give it the number of a file of any spelling ("n.Msg"
// counts, as on FAT). Looking up every spelling costs a lookup each (eight for "N.MSG") in a
// folder of thousands of messages, mostly for spellings no program writes. When the folder's
// time shows no change since our survey or our own last change, the survey's answer still
// holds: no message above the highest was there in any spelling, and our copies since are
// numbered at most the highest. What the time cannot show is a file stored in the same step
// of the file system's clock as our own last change (stamps are coarse on kernels before
// 6.13 and on some file systems; FAT keeps two seconds), and no reading of our own clock can
// tell that step from the outside. So the proof is not trusted alone: the spellings other
// programs write, the name as we give it, all lower case and all upper case, are still looked
// up, at one lookup each; only the mixed spellings ("N.Msg") are left to the proof. Any
// change the time shows, and a number found taken, get the lookup of every spelling.
Status name_copy(ForwarderState& state, Services& services, const std::string& temp_path,
                 int64_t number, bool folder_unchanged) {
  std::string name = netmail_file(state, std::to_string(number) + ".MSG");
  return folder_unchanged ? services.disk.rename_noreplace_new_name(temp_path, name)
                          : services.disk.rename_noreplace(temp_path, name);
}

// Records a change of our own to the folder: the folder's time after it, and the number of the
// copy just named, if one was.
void note_own_change(ForwarderState& state, Services& services, int32_t copy_number = 0) {
  state.highest_number = std::max(state.highest_number, copy_number);
  if (!state.highest_known) return;
  auto time = services.disk.mtime(netmail_folder(state));
  state.highest_known = time.ok();
  if (time.ok()) state.highest_folder_time = *time;
}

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

// The copy's text before the body: its kludges and the three notes.
std::string copy_preamble(const ForwarderState& state, const LocalTime& local, uint32_t serial) {
  const MessageHeader& h = state.current.header;
  char serial_text[16];
  std::snprintf(serial_text, sizeof serial_text, "%8lx", static_cast<unsigned long>(serial));
  std::string domain =
      state.current.origin_domain.empty() ? std::string() : "@" + state.current.origin_domain;
  std::string text;
  text += "\x01MSGID: " + address_text(h.origZone, h.origNet, h.origNode) + domain + " " +
          serial_text + "\r";
  text += "\x01PID: MAILPAL+ 3.40\r";
  text += "\x01INTL " + address_text(h.destZone, h.destNet, h.destNode) + " " +
          address_text(h.origZone, h.origNet, h.origNode) + "\r";
  if (h.destPoint != 0) text += "\x01TOPT " + std::to_string(h.destPoint) + "\r";
  if (h.origPoint != 0)
    text +=
        "\x01"
        "FMPT " +
        std::to_string(h.origPoint) + "\r";
  for (const std::string& kludge : state.current.charset_kludges) text += kludge + "\r";
  text += "* Message to my mailpal " + field_text(state.config.deputy_name) + " at " +
          field_text(state.config.deputy_address) + "\r";
  text += "* Forwarded on " + date_text(local) + "\r";
  text += state.current.forward_note;
  return text;
}

// Copies the message text from text_line to its end, whole: a line longer than the line
// buffer goes on from where the buffer stopped, and a last line without its CR gets one. The
// text streams through; nothing holds more of it than a buffer. Returns false when a stop was
// requested.
bool copy_body(ForwarderState& state, CopyOutput& out) {
  CurrentMessage& current = state.current;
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
      break;
    }
    current.input->consume(block.size());
    if (state.stop_requested() || !out.status().ok()) return !state.stop_requested();
  }
  if (open_line) out.put('\r');
  return true;
}

// Creates the copy under a hidden name that no "*.MSG" search finds, unique to this attempt.
// The name holds no letters, so the disk finds out at once that no other spelling of it exists
// instead of reading through a folder of thousands of messages.
Result<std::unique_ptr<File>> create_temporary(ForwarderState& state, Services& services,
                                               FileTime now, std::string& path) {
  for (int attempt = 0;; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".~%lld-%09d-%d.$$$",
                  static_cast<long long>(now.sec), static_cast<int>(now.nsec), attempt);
    path = netmail_file(state, name);
    auto file = services.disk.open(path, OpenMode::kCreateExclusive);
    if (file.ok() || !file.error().exists() || attempt + 1 == kMaxTempAttempts) return file;
  }
}

bool fail_copy(ForwarderState& state, Services& services, const Error* error) {
  if (!state.unfinished_copy_path.empty()) {
    services.disk.remove(state.unfinished_copy_path);
    state.unfinished_copy_path.clear();
  }
  // A stop requested by a signal is reported by whoever ends the run.
  if (error) services.console.err("\n\xFE CAN'T WRITE THE COPY: " + error->reason + "\n");
  return false;
}

}  // namespace

int32_t survey_highest_message_number(ForwarderState& state, Services& services) {
  std::string folder = netmail_folder(state);
  // Watched from before the search, so no name that comes meanwhile is missed.
  state.folder_watch = services.disk.watch(folder);
  auto time = services.disk.mtime(folder);
  state.highest_number = highest_message_number(services.disk, folder);
  state.highest_known = time.ok();
  if (time.ok()) state.highest_folder_time = *time;
  return state.highest_number;
}

bool write_copy(ForwarderState& state, Services& services) {
  CurrentMessage& current = state.current;
  // One reading of the clock serves the whole copy: DateTime, the MSGID serial, the note.
  FileTime now = services.clock.now();
  LocalTime local = services.clock.local(now.sec);

  MessageHeader header = current.header;
  header.DateTime.fill('\0');
  set_field_text(header.DateTime, date_time_field(local));
  header.timesRead = 0;
  header.cost = 0;
  header.Attribute = static_cast<uint16_t>(state.config.netmail_flags |
                                           (current.header.Attribute & kFileAttached));

  current_highest(state, services);  // another program's change shows before ours hides it
  std::string temp_path;
  auto created = create_temporary(state, services, now, temp_path);
  if (!created.ok()) return fail_copy(state, services, &created.error());
  state.unfinished_copy_path = temp_path;
  note_own_change(state, services);
  std::unique_ptr<File> file = std::move(*created);

  CopyOutput out(*file);
  auto header_bytes = encode_header(header);
  out.put(
      std::string_view(reinterpret_cast<const char*>(header_bytes.data()), header_bytes.size()));
  // The MSGID serial holds 32 bits: the low 32 bits of the time.
  out.put(copy_preamble(state, local, static_cast<uint32_t>(now.sec)));
  bool finished = copy_body(state, out);
  out.put('\0');
  out.flush();
  Status closed = file->close();
  if (!finished) return fail_copy(state, services, nullptr);
  if (!out.status().ok()) return fail_copy(state, services, &out.status().error());
  if (!closed.ok()) return fail_copy(state, services, &closed.error());
  if (current.input->error()) {
    Error error = *current.input->error();
    fail_copy(state, services, nullptr);
    services.console.err("\n\xFE CAN'T READ THE NETMAIL: " + error.reason + "\n");
    return false;
  }
  // Another program (a tosser) was still writing the message while we read it: what we copied
  // may be only its first part, and the message's new time puts it into the next run's bounds,
  // which would forward it a second time. The copy is dropped and the next run takes the
  // message whole.
  auto read_time = current.input->file()->mtime();
  if (read_time.ok() && !(*read_time == current.opened_time)) {
    current.changed_while_read = true;
    return fail_copy(state, services, nullptr);
  }

  // Numbered only now, complete, so it is one above the highest number at this moment.
  bool folder_unchanged = false;
  int64_t number = int64_t{current_highest(state, services, &folder_unchanged)} + 1;
  for (int attempt = 1;; ++attempt) {
    if (number > INT32_MAX) {
      Error full{EEXIST, "No message number is free above 2147483647"};
      return fail_copy(state, services, &full);
    }
    Status renamed = name_copy(state, services, temp_path, number, folder_unchanged);
    if (renamed.ok()) break;
    if (!renamed.error().exists() || attempt == kMaxNumberAttempts) {
      return fail_copy(state, services, &renamed.error());
    }
    // Taken since our survey: search again and take the next number above both.
    number = std::max<int64_t>(survey_highest_message_number(state, services), number) + 1;
    folder_unchanged = false;
  }
  state.unfinished_copy_path.clear();
  note_own_change(state, services, static_cast<int32_t>(number));

  if (!state.quiet_mode) {
    services.console.out("\n\xFE Writing mail-pal copy " + std::to_string(number) + "\n");
  }
  return true;
}

}  // namespace mailpal
