#include "forwarder/journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>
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

// A boot or a temporary name as a record can carry it: one word of visible characters.
bool is_record_word(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c <= '~'; });
}

}  // namespace

std::string encode_record(const JournalRecord& r) {
  std::string line(1, static_cast<char>(r.kind));
  auto identity = [&line](const MessageIdentity& m) {
    line +=
        " " + std::to_string(m.number) + " " + time_fields(m.time) + " " + std::to_string(m.size);
  };
  switch (r.kind) {
    case JournalRecord::Kind::kSection:
    case JournalRecord::Kind::kCopiesBegun:
      line += " " + time_fields(r.time);
      break;
    case JournalRecord::Kind::kCopy:
      identity(r.message);
      break;
    case JournalRecord::Kind::kNaming:
      identity(r.message);
      line += " " + r.word;
      break;
    case JournalRecord::Kind::kBoot:
    case JournalRecord::Kind::kNamingUndone:
      if (!r.word.empty()) line += " " + r.word;
      break;
    case JournalRecord::Kind::kSealed:
    case JournalRecord::Kind::kRescanMade:
      break;
  }
  return line + "\n";
}

std::optional<JournalRecord> decode_record(std::string_view line) {
  if (line.empty()) return std::nullopt;
  JournalRecord r;
  r.kind = static_cast<JournalRecord::Kind>(line.front());
  // The word after "X " or "U ", one of visible characters.
  auto word = [&line, &r] {
    if (line.size() < 3 || line[1] != ' ' || !is_record_word(line.substr(2))) return false;
    r.word = std::string(line.substr(2));
    return true;
  };
  int64_t f[4];
  switch (r.kind) {
    case JournalRecord::Kind::kSection:
    case JournalRecord::Kind::kCopiesBegun:
      if (!record_fields(line.substr(1), 2, f) || f[1] < 0 || f[1] > 999999999) break;
      r.time = FileTime{f[0], static_cast<int32_t>(f[1])};
      return r;
    case JournalRecord::Kind::kCopy:
    case JournalRecord::Kind::kNaming: {
      // P carries the temporary name after the four fields.
      std::string_view fields = line.substr(1);
      if (r.kind == JournalRecord::Kind::kNaming) {
        size_t blank = fields.rfind(' ');
        if (blank == std::string_view::npos || blank == 0) break;
        if (!is_record_word(fields.substr(blank + 1))) break;
        r.word = std::string(fields.substr(blank + 1));
        fields = fields.substr(0, blank);
      }
      if (!record_fields(fields, 4, f) || f[2] < 0 || f[2] > 999999999) break;
      if (f[0] < INT32_MIN || f[0] > INT32_MAX) break;
      r.message = MessageIdentity{static_cast<int32_t>(f[0]),
                                  FileTime{f[1], static_cast<int32_t>(f[2])}, f[3]};
      return r;
    }
    case JournalRecord::Kind::kNamingUndone:
      if (word()) return r;
      break;
    case JournalRecord::Kind::kBoot:
      if (line == "U" || word()) return r;
      break;
    case JournalRecord::Kind::kSealed:
    case JournalRecord::Kind::kRescanMade:
      if (line.size() == 1) return r;
      break;
  }
  return std::nullopt;
}

namespace {

// Replays records one by one for the run timestamp base and the boot of this run.
class Replayer {
 public:
  Replayer(FileTime base, std::string_view boot) : base_(base), boot_(boot) {}

  void apply(const JournalRecord& r) {
    switch (r.kind) {
      case JournalRecord::Kind::kSection:
        replay_.has_section = true;
        replay_.last_section = r.time;
        in_force_ = r.time == base_;
        break;
      case JournalRecord::Kind::kCopy:
      case JournalRecord::Kind::kNaming:
        replay_.rescan_owed = true;
        if (!in_force_) break;
        if (written_under_.empty() || written_under_ == boot_) {
          count(r.message, r.word);
          if (!written_under_.empty()) replay_.unsealed = true;
        } else {
          waiting_.push_back(Waiting{written_under_, r.message, r.word});
        }
        break;
      case JournalRecord::Kind::kNamingUndone:
        std::erase_if(replay_.naming, [&](const auto& n) { return n.temporary == r.word; });
        std::erase_if(waiting_, [&](const Waiting& w) { return w.temporary == r.word; });
        break;
      case JournalRecord::Kind::kBoot:
        written_under_ = r.word;
        break;
      case JournalRecord::Kind::kSealed:
        if (written_under_.empty()) break;
        if (written_under_ == boot_) replay_.unsealed = false;
        std::erase_if(begun_, [&](const Begun& b) { return b.boot == written_under_; });
        for (auto it = waiting_.begin(); it != waiting_.end();) {
          if (it->boot != written_under_) {
            ++it;
            continue;
          }
          count(it->message, it->temporary);
          it = waiting_.erase(it);
        }
        break;
      case JournalRecord::Kind::kRescanMade:
        replay_.rescan_owed = false;
        break;
      case JournalRecord::Kind::kCopiesBegun:
        if (!written_under_.empty() && written_under_ != boot_) {
          begun_.push_back(Begun{written_under_, r.time});
        }
        break;
    }
  }

  JournalReplay finish(bool ends_open) {
    replay_.ends_open = ends_open;
    replay_.last_boot = written_under_;
    for (const Begun& b : begun_) {
      if (!replay_.unsealed_copies_from || b.from < *replay_.unsealed_copies_from) {
        replay_.unsealed_copies_from = b.from;
      }
    }
    return std::move(replay_);
  }

 private:
  // A copy that counts: at once for an F record, once its temporary name is known gone for P.
  void count(const MessageIdentity& m, const std::string& temporary) {
    if (temporary.empty()) {
      replay_.forwarded.insert(m);
    } else {
      replay_.naming.push_back(JournalReplay::Naming{m, temporary});
    }
  }

  // Copies in force recorded under another boot: they count once an S of their boot follows.
  // A P record's copy carries the temporary name it was being named from.
  struct Waiting {
    std::string boot;
    MessageIdentity message;
    std::string temporary;
  };

  FileTime base_;
  std::string_view boot_;
  JournalReplay replay_;
  bool in_force_ = false;
  std::string written_under_;  // the boot of the records that follow; empty: none known
  std::vector<Waiting> waiting_;
  // Copies begun under another boot (C records), until a seal of that boot follows.
  struct Begun {
    std::string boot;
    FileTime from;
  };
  std::vector<Begun> begun_;
};

}  // namespace

JournalReplay replay_journal(std::string_view text, FileTime base, std::string_view boot) {
  Replayer replayer(base, boot);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return replayer.finish(true);
    if (auto record = decode_record(text.substr(start, end - start))) replayer.apply(*record);
    start = end + 1;
  }
  return replayer.finish(false);
}

std::string section_record(FileTime base) {
  return encode_record({.kind = JournalRecord::Kind::kSection, .time = base});
}

std::string boot_record(std::string_view boot) {
  return encode_record({.kind = JournalRecord::Kind::kBoot, .word = std::string(boot)});
}

std::string copy_record(const MessageIdentity& m) {
  return encode_record({.kind = JournalRecord::Kind::kCopy, .message = m});
}

std::string naming_record(const MessageIdentity& m, std::string_view temporary) {
  return encode_record(
      {.kind = JournalRecord::Kind::kNaming, .message = m, .word = std::string(temporary)});
}

std::string copies_begun_record(FileTime from) {
  return encode_record({.kind = JournalRecord::Kind::kCopiesBegun, .time = from});
}

std::string naming_undone_record(std::string_view temporary) {
  return encode_record(
      {.kind = JournalRecord::Kind::kNamingUndone, .word = std::string(temporary)});
}

Journal::Journal(Disk& disk, std::string path, FileInFolder file_in_folder)
    : disk_(disk), path_(std::move(path)), file_in_folder_(std::move(file_in_folder)) {
  // A boot a record cannot carry is no boot known.
  std::string boot = disk.boot_id();
  if (is_record_word(boot)) boot_ = std::move(boot);
}

Status Journal::open() {
  auto opened = disk_.open(path_, OpenMode::kAppend);
  if (!opened.ok()) return opened.error();
  // A FIFO or a device with a reader opens for writing all the same, and would swallow the
  // records: only a regular file that can be read back is a journal.
  auto readable = disk_.open(path_, OpenMode::kReadNoLink);
  if (!readable.ok()) {
    (*opened)->close();
    return readable.error();
  }
  (*readable)->close();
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
  replay_ = replay_journal(text, base, boot_);
  loaded_base_ = base;
  loaded_ = true;
  found_empty_ = text.empty();
  holds_records_ = !text.empty();
  resolve_namings();
  return Status();
}

// A copy whose P record is in force was named unless its temporary file is still there: the
// record is written just before the rename and voided (X) when the rename fails. One still
// there was not named; its record is voided now, before anybody may remove the file, so that
// no later reading takes its absence for a rename. A file that cannot be looked at counts as
// there: at worst its message is forwarded again.
void Journal::resolve_namings() {
  std::string undone;
  for (const JournalReplay::Naming& naming : replay_.naming) {
    auto time = disk_.mtime(file_in_folder_(naming.temporary));
    if (!time.ok() && time.error().code == ENOENT) {
      replay_.forwarded.insert(naming.message);
    } else {
      undone += naming_undone_record(naming.temporary);
    }
  }
  replay_.naming.clear();
  temporaries_removable_ = undone.empty() || append(std::move(undone)).ok();
}

Status Journal::append(std::string text) {
  if (!file_) return Error{EBADF, "The journal is not open"};
  if (replay_.ends_open) {
    text.insert(0, "\n");
    replay_.ends_open = false;
  }
  // Handed to the system at once: a run killed after this record keeps it.
  Status written = file_->write(text.data(), text.size());
  if (written.ok()) written = file_->flush();
  if (written.ok()) holds_records_ = true;
  return written;
}

Status Journal::note_copies_begin(FileTime now) {
  if (holds_records_ && !boot_known()) return Status();
  // The records the first copy's would begin with: the section of the timestamp in force and
  // the boot (only the boot when the journal was not read).
  const FileTime* base = loaded_ ? &loaded_base_ : nullptr;
  std::string text = context_records(base);
  if (boot_known()) {
    text += copies_begun_record(now);
  } else if (text.empty()) {
    text = boot_record(boot_);
  }
  Status written = append(std::move(text));
  if (!written.ok()) return written;
  note_context_written(base);
  return boot_known() ? file_->sync() : Status();
}

std::string Journal::context_records(const FileTime* base) const {
  std::string text;
  if (base && (!replay_.has_section || !(replay_.last_section == *base))) {
    text = section_record(*base);
  }
  if (boot_ != replay_.last_boot) text += boot_record(boot_);
  return text;
}

void Journal::note_context_written(const FileTime* base) {
  if (base) {
    replay_.has_section = true;
    replay_.last_section = *base;
  }
  replay_.last_boot = boot_;
}

Status Journal::note_naming(FileTime base, const MessageIdentity& message,
                            std::string_view temporary) {
  Status written = append(context_records(&base) + naming_record(message, temporary));
  if (written.ok()) note_context_written(&base);
  return written;
}

void Journal::note_named(FileTime base, const MessageIdentity& message) {
  replay_.rescan_owed = true;
  if (boot_known()) replay_.unsealed = true;
  if (base == loaded_base_) replay_.forwarded.insert(message);
}

Status Journal::note_naming_undone(std::string_view temporary) {
  return append(naming_undone_record(temporary));
}

Status Journal::note_copy(FileTime base, const MessageIdentity& message) {
  Status written = append(context_records(&base) + copy_record(message));
  if (written.ok()) {
    note_context_written(&base);
    note_named(base, message);
  }
  return written;
}

Status Journal::note_section(
    FileTime base, const std::unordered_set<MessageIdentity, MessageIdentityHash>& copies) {
  std::string text = section_record(base);
  if (boot_ != replay_.last_boot) text += boot_record(boot_);
  for (const MessageIdentity& m : copies) text += copy_record(m);
  Status written = append(std::move(text));
  if (written.ok()) {
    note_context_written(&base);
    if (!copies.empty()) {
      replay_.rescan_owed = true;
      if (boot_known()) replay_.unsealed = true;
    }
  }
  return written;
}

Status Journal::note_sealed() {
  // Without a boot every record was flushed with its copy: there is nothing to seal.
  if (!boot_known()) return Status();
  Status written =
      append(context_records(nullptr) + encode_record({.kind = JournalRecord::Kind::kSealed}));
  if (written.ok()) {
    note_context_written(nullptr);
    replay_.unsealed = false;
  }
  return written;
}

Status Journal::note_rescan_made() {
  Status written = append(encode_record({.kind = JournalRecord::Kind::kRescanMade}));
  if (written.ok()) replay_.rescan_owed = false;
  return written;
}

Status Journal::empty() {
  auto truncated = disk_.open(path_, OpenMode::kCreateTruncate);
  if (!truncated.ok()) return truncated.error();
  Status closed = (*truncated)->close();
  if (closed.ok()) {
    replay_ = JournalReplay{};
    holds_records_ = false;
  }
  return closed;
}

}  // namespace mailpal
