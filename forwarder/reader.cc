#include "forwarder/reader.h"

#include "common/config_record.h"
#include "common/text.h"
#include "forwarder/forwarded_record.h"

namespace mailpal {

namespace {

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a kludge line the way its scanf pattern does: literals must match, a blank in the
// pattern takes any run of white space, a number takes optional white space, a sign and
// digits. Reading stops at the first mismatch; what was read before it is kept by the caller.
class LineScanner {
 public:
  explicit LineScanner(std::string_view line) : line_(line) {}
  bool literal(std::string_view text) {
    if (line_.substr(pos_, text.size()) != text) return false;
    pos_ += text.size();
    return true;
  }
  void blank() {
    while (pos_ < line_.size() && is_c_space(line_[pos_])) ++pos_;
  }
  std::optional<int16_t> number() {
    auto n = scan_int(line_.substr(pos_));
    if (!n) return std::nullopt;
    pos_ += n->length;
    // The header words are 16-bit; a larger number keeps its low 16 bits, as the 16-bit
    // conversion always did.
    return static_cast<int16_t>(n->value);
  }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

// Zones of the INTL kludge, kept apart until the zones are derived after the scan.
struct IntlZones {
  int16_t dest = 0;
  int16_t orig = 0;
};

void apply_kludge(CurrentMessage& current, IntlZones& intl, std::string_view line) {
  std::string_view keyword = line.substr(1);
  MessageHeader& h = current.header;
  LineScanner scan(line);
  if (keyword.starts_with("PID: MAILPAL")) {
    current.own_copy = true;
  } else if (keyword.starts_with("TOPT")) {
    scan.literal("\x01TOPT");
    if (auto v = scan.number()) h.destPoint = *v;
  } else if (keyword.starts_with("FMPT")) {
    scan.literal(
        "\x01"
        "FMPT");
    if (auto v = scan.number()) h.origPoint = *v;
  } else if (keyword.starts_with("MSGID:")) {
    scan.literal("\x01MSGID:");
    // A number counts as the zone only with its ":": "MSGID: 250/1 ..." names no zone, and
    // its net read as one sent the copy to zone 250.
    if (auto v = scan.number(); v && scan.literal(":")) h.origZone = *v;
    h.destZone = h.origZone;
    size_t at = line.find('@');
    if (at != std::string_view::npos) {
      size_t start = at + 1;
      while (start < line.size() && is_c_space(line[start])) ++start;
      size_t end = start;
      while (end < line.size() && !is_c_space(line[end])) ++end;
      if (end > start) {
        // A longer domain word is cut to what the field holds.
        current.origin_domain =
            std::string(line.substr(start, std::min(end - start, kOriginDomainLimit)));
      }
    }
  } else if (keyword.starts_with("INTL")) {
    scan.literal("\x01INTL");
    auto dest = scan.number();
    if (!dest) return;
    intl.dest = *dest;
    // The origin's zone counts only after a complete destination zone:net/node.
    if (!scan.literal(":") || !scan.number() || !scan.literal("/") || !scan.number()) return;
    scan.blank();
    if (auto orig = scan.number()) intl.orig = *orig;
  } else if (keyword.starts_with("CHRS") || keyword.starts_with("CODEPAGE")) {
    // The charset labels travel with the copy, or the deputy's reader cannot show the text.
    // The first of each kind counts, as readers take it; the copy holds at most two.
    const bool chrs = keyword.starts_with("CHRS");
    for (const std::string& kept : current.charset_kludges) {
      if (std::string_view(kept).substr(1).starts_with(chrs ? "CHRS" : "CODEPAGE")) return;
    }
    current.charset_kludges.emplace_back(line);
  }
}

// Zones no kludge gave. A tosser stores intrazone netmail without INTL and often without a
// zone in its MSGID, but with the zones in the header's words; where those are 0 as well the
// message never left the zone, which is the deputy's. A copy with zone 0 is misrouted, and a
// tosser that forces an INTL then adds a second, contradicting one.
void derive_missing_zones(MessageHeader& h, const IntlZones& stored, int16_t deputy_zone) {
  if (h.destZone == 0 && stored.dest > 0) h.destZone = stored.dest;
  if (h.origZone == 0 && stored.orig > 0) h.origZone = stored.orig;
  if (h.origZone == 0) h.origZone = h.destZone;
  if (h.destZone == 0) h.destZone = h.origZone;
  if (h.destZone == 0) h.destZone = h.origZone = deputy_zone;
}

// Names a file not read on standard error and passes it over. held_from is the file time of a
// message that is there (the run timestamp stays at or before it), none for a name that
// stands for no file at all.
MessageRead pass_over(ForwarderState& state, Services& services, std::string_view text,
                      const std::string& path, std::string_view found, const Error& error,
                      std::optional<FileTime> held_from) {
  // The sysop looks for the file under the host's name ("/fido/netmail/12.msg"), not under
  // the DOS path the run spells it with.
  std::string named = services.disk.host_name(path);
  if (!found.empty() && !path.ends_with(found)) named += " (found as " + std::string(found) + ")";
  services.console.err(std::string(text) + " " + named + ": " + error.reason + "\n");
  state.passed_over = true;
  if (held_from) hold_back(state, *held_from);
  return MessageRead::kPassedOver;
}

// A link, a folder, a FIFO or a device put where a message was expected is no message.
bool not_a_message(const Error& error) {
  return error.code == ELOOP || error.code == EISDIR || error.code == EINVAL;
}

}  // namespace

void hold_back(ForwarderState& state, FileTime time) {
  if (!state.held_back || time < *state.held_back) state.held_back = time;
}

LineRead read_text_line(CurrentMessage& current, bool skip_empty) {
  std::string& line = current.text_line;
  line.clear();
  if (current.text_ended || !current.input) {
    current.text_line_end = LineEnd::kEndOfText;
    return LineRead::kStopped;
  }
  for (;;) {
    int c = current.input->get();
    if (c <= 0) {  // the text's NUL, the end of the file or a read error
      current.text_ended = true;
      current.ended_by_nul = c == 0;
      current.text_line_end = LineEnd::kEndOfText;
      return LineRead::kStopped;
    }
    if (c == '\n') continue;
    line.push_back(static_cast<char>(c));
    if (line.size() == kTextLineLimit) {
      // The buffer is full. A CR that arrives as its last byte still ends a whole line.
      current.text_line_end = LineEnd::kLimit;
      if (c == '\r') {
        line.pop_back();
        current.text_line_end = LineEnd::kCr;
      }
      return LineRead::kStopped;
    }
    if (c == '\r') {
      line.pop_back();
      if (skip_empty && line.empty()) continue;
      current.text_line_end = LineEnd::kCr;
      return LineRead::kEndedByCr;
    }
  }
}

namespace {

// A stored message opened for reading, or why it is not read.
struct OpenedMessage {
  MessageRead outcome =
      MessageRead::kNew;  // MessageRead::kOld or MessageRead::kPassedOver when file is null
  std::unique_ptr<File> file;
  FileTime time;      // its file time as opened
  int64_t size = -1;  // its size, when the journal asked for it
};

OpenedMessage not_read(MessageRead outcome) {
  OpenedMessage message;
  message.outcome = outcome;
  return message;
}

// Opens stored message n at path when it is this run's: a regular file whose time lies within
// the run's bounds and that no journal record names.
OpenedMessage open_this_runs_message(ForwarderState& state, Services& services, int32_t n,
                                     const std::string& path, std::string_view found) {
  OpenedMessage message;
  // Only messages stored or changed from the previous run's mark (or from where the run looks
  // back to, when the clock and the mark disagree) up to this run's mark are this run's; one
  // written after the mark is left to the next run, whose bounds start at this mark. Where the
  // record of forwarded messages decides, a message moved or copied into the folder with an
  // older time is new by its change time; one forwarded before is then known by what it says.
  const FileTime from = state.look_from.value_or(state.previous_run_time);
  auto in_bounds = [&state, from](FileTime modified, FileTime changed) {
    if (!(modified < state.scan_mark)) return false;
    return !(modified < from) || (state.by_change_time && !(changed < from));
  };
  // Most messages are older than the previous run, and the times of the file settle them
  // without opening it, so an old message that cannot be opened does not end every run. A file
  // that is not there fails as its open would.
  auto stamped = services.disk.stamps(path);
  if (!stamped.ok()) {
    // Not there: the name stands for no message (or the message went since the search). Any
    // other reason may hide a message of this run's, so the timestamp stays where it is.
    std::optional<FileTime> held;
    if (!stamped.error().not_found()) held = state.previous_run_time;
    return not_read(pass_over(state, services, "\n\xFE CAN'T OPEN THE NETMAIL", path, found,
                              stamped.error(), held));
  }
  if (!in_bounds(stamped->modified, stamped->changed)) return not_read(MessageRead::kOld);

  // A stored message is a regular file in the folder itself: a link planted among the
  // messages would forward a file from anywhere, and a FIFO would never end its read.
  auto opened = services.disk.open(path, OpenMode::kReadNoLink);
  if (!opened.ok()) {
    if (not_a_message(opened.error())) return not_read(MessageRead::kOld);
    std::optional<FileTime> held;
    if (!opened.error().not_found()) held = stamped->modified;
    return not_read(pass_over(state, services, "\n\xFE CAN'T OPEN THE NETMAIL", path, found,
                              opened.error(), held));
  }
  std::unique_ptr<File> file = std::move(*opened);
  auto time = file->mtime();
  if (!time.ok()) {
    file->close();
    return not_read(pass_over(state, services, "\n\xFE CAN'T READ FILE STATUS", path, found,
                              time.error(), stamped->modified));
  }
  // The time of the file as opened decides: it may have changed since the look above.
  if (!in_bounds(*time, stamped->changed)) {
    file->close();
    return not_read(MessageRead::kOld);
  }
  // A message an earlier run forwarded, and stopped before it could renew the timestamp.
  if (Journal* journal = state.active_journal()) {
    if (auto sized = file->size(); sized.ok()) message.size = *sized;
    if (journal->forwarded(MessageIdentity{n, *time, message.size})) {
      file->close();
      return not_read(MessageRead::kOld);
    }
  }
  message.file = std::move(file);
  message.time = *time;
  return message;
}

// Reads the header and the kludge lines at the top of the text of the message in hand, and
// derives its zones and points from them.
MessageRead read_header_and_kludges(ForwarderState& state, Services& services,
                                    CurrentMessage& current, const std::string& path,
                                    std::string_view found) {
  std::array<char, kMessageHeaderSize> raw{};
  size_t got = current.input->read_block(raw.data(), raw.size());
  current.header =
      decode_header(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(raw.data()), got));
  MessageHeader& h = current.header;
  // What the message says, for the record of forwarded messages: the header as stored, then
  // the text as it is read, by the kludge scan here and the copy later.
  digest_header(current.digest, h);
  current.input->digest_text(&current.digest);
  const IntlZones stored{h.destZone, h.origZone};
  h.destZone = h.origZone = h.destPoint = h.origPoint = 0;
  IntlZones intl;

  while (!current.input->error() && read_text_line(current, true) == LineRead::kEndedByCr &&
         current.text_line[0] == '\x01') {
    apply_kludge(current, intl, current.text_line);
  }
  if (current.input->error()) {
    Error error = *current.input->error();
    current.input->close();
    current.input.reset();
    return pass_over(state, services, "\n\xFE CAN'T READ THE NETMAIL", path, found, error,
                     current.opened_time);
  }

  if (h.origZone == 0) h.origZone = intl.orig;
  if (intl.dest != 0) h.destZone = intl.dest;
  if (h.origZone == 0) h.origZone = h.destZone;
  derive_missing_zones(h, stored, state.settings.deputy_address.zone);
  return MessageRead::kNew;
}

}  // namespace

MessageRead read_message(ForwarderState& state, Services& services, CurrentMessage& current,
                         int32_t n, std::string_view found) {
  const std::string path = state.netmail.message_file(n, found);
  OpenedMessage opened = open_this_runs_message(state, services, n, path, found);
  if (!opened.file) return opened.outcome;

  // Nothing of the previous message survives into this one.
  current = CurrentMessage{};
  current.number = n;
  current.opened_time = opened.time;
  current.opened_size = opened.size;
  current.text_line.reserve(kTextLineLimit);
  current.input = std::make_unique<ByteReader>(std::move(opened.file));
  return read_header_and_kludges(state, services, current, path, found);
}

}  // namespace mailpal
