#include "forwarder/journal.h"

#include <charconv>
#include <vector>

namespace mailpal {

namespace {

// The blank-separated decimal fields of a record after its letter; false unless there are
// exactly count of them, each a whole number.
bool record_fields(std::string_view rest, size_t count, int64_t* out) {
  for (size_t i = 0; i < count; ++i) {
    if (rest.empty() || rest.front() != ' ') return false;
    rest.remove_prefix(1);
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), out[i]);
    if (ec != std::errc() || end == rest.data()) return false;
    rest.remove_prefix(static_cast<size_t>(end - rest.data()));
  }
  return rest.empty();
}

std::string time_fields(FileTime t) { return std::to_string(t.sec) + " " + std::to_string(t.nsec); }

}  // namespace

JournalReplay replay_journal(std::string_view text, FileTime base) {
  JournalReplay replay;
  bool in_force = false;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      replay.ends_open = true;
      break;
    }
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    int64_t f[4];
    switch (line.front()) {
      case 'B':
        if (!record_fields(line.substr(1), 2, f) || f[1] < 0 || f[1] > 999999999) break;
        replay.has_section = true;
        replay.last_section = FileTime{f[0], static_cast<int32_t>(f[1])};
        in_force = replay.last_section == base;
        break;
      case 'F':
        if (!record_fields(line.substr(1), 4, f) || f[2] < 0 || f[2] > 999999999) break;
        if (f[0] < INT32_MIN || f[0] > INT32_MAX) break;
        replay.rescan_owed = true;
        if (in_force) {
          replay.forwarded.insert(MessageIdentity{
              static_cast<int32_t>(f[0]), FileTime{f[1], static_cast<int32_t>(f[2])}, f[3]});
        }
        break;
      case 'D':
        if (line == "D") replay.rescan_owed = false;
        break;
      default:
        break;
    }
  }
  return replay;
}

std::string section_record(FileTime base) { return "B " + time_fields(base) + "\n"; }

std::string copy_record(const MessageIdentity& m) {
  return "F " + std::to_string(m.number) + " " + time_fields(m.time) + " " +
         std::to_string(m.size) + "\n";
}

Status Journal::open() {
  auto opened = disk_.open(path_, OpenMode::kAppend);
  if (!opened.ok()) return opened.error();
  file_ = std::move(*opened);
  return Status();
}

Status Journal::load(FileTime base) {
  auto opened = disk_.open(path_, OpenMode::kRead);
  if (!opened.ok()) return opened.error();
  std::unique_ptr<File> in = std::move(*opened);
  std::string text;
  std::vector<char> buf(65536);
  for (;;) {
    auto got = in->read(buf.data(), buf.size());
    if (!got.ok()) {
      in->close();
      return got.error();
    }
    if (*got == 0) break;
    text.append(buf.data(), *got);
  }
  in->close();
  replay_ = replay_journal(text, base);
  loaded_base_ = base;
  return Status();
}

Status Journal::append(std::string text) {
  if (!file_) return Error{EBADF, "The journal is not open"};
  if (replay_.ends_open) {
    text.insert(0, "\n");
    replay_.ends_open = false;
  }
  // Handed to the system at once: a run killed after this record keeps it.
  Status written = file_->write(text.data(), text.size());
  return written.ok() ? file_->flush() : written;
}

Status Journal::note_copy(FileTime base, const MessageIdentity& message) {
  std::string text;
  if (!replay_.has_section || !(replay_.last_section == base)) text = section_record(base);
  text += copy_record(message);
  Status written = append(std::move(text));
  if (written.ok()) {
    replay_.has_section = true;
    replay_.last_section = base;
    replay_.rescan_owed = true;
    if (base == loaded_base_) replay_.forwarded.insert(message);
  }
  return written;
}

Status Journal::note_section(
    FileTime base, const std::unordered_set<MessageIdentity, MessageIdentityHash>& copies) {
  std::string text = section_record(base);
  for (const MessageIdentity& m : copies) text += copy_record(m);
  Status written = append(std::move(text));
  if (written.ok()) {
    replay_.has_section = true;
    replay_.last_section = base;
    if (!copies.empty()) replay_.rescan_owed = true;
  }
  return written;
}

Status Journal::note_rescan_made() {
  Status written = append(std::string(kRescanMadeRecord));
  if (written.ok()) replay_.rescan_owed = false;
  return written;
}

Status Journal::empty() {
  auto truncated = disk_.open(path_, OpenMode::kCreateTruncate);
  if (!truncated.ok()) return truncated.error();
  Status closed = (*truncated)->close();
  if (closed.ok()) replay_ = JournalReplay{};
  return closed;
}

}  // namespace mailpal
