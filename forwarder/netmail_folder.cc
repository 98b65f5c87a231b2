#include "forwarder/netmail_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/text.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/wildcard.h"

namespace mailpal {

namespace {

// Numbering the copies: each is one above the highest number present when it is written, also
// while another program stores messages. Searching the folder for every copy would make a run
// quadratic, so the highest number is remembered and kept up to date. Where the disk can watch
// the folder, the names that came or went since the survey tell it (a watch that lost track
// calls for a new survey). Elsewhere the folder's modification time does: while it equals the
// one read after our own last change, nobody else changed the folder. What neither shows, a
// file stored in the instant before our rename, is caught by the rename, which never replaces
// a file: a name taken (EEXIST) makes us search again and take the next free number.
constexpr int kMaxNumberAttempts = 1000;
constexpr int kMaxTempAttempts = 100;

std::string message_name(int64_t n) { return std::to_string(n) + ".MSG"; }

}  // namespace

std::optional<int32_t> message_number(std::string_view file_name) {
  auto n = scan_int(file_name);
  if (!n || n->value < 1 || n->value > kHighestMessageNumber) return std::nullopt;
  return static_cast<int32_t>(n->value);
}

std::string NetmailFolder::file_in(std::string_view folder, std::string_view name) {
  return dos_join(folder, name);
}

std::string NetmailFolder::message_file(int32_t n, std::string_view found) const {
  std::string name = message_name(n);
  return file(!found.empty() && ascii_iequal(found, name) ? found : std::string_view(name));
}

Result<std::unique_ptr<DirSearch>> NetmailFolder::search(Disk& disk) const {
  return disk.find(file("*.MSG"));
}

int32_t NetmailFolder::survey_highest(Disk& disk) {
  survey(disk, nullptr);
  return highest_number_;
}

Result<NetmailFolder::Listing> NetmailFolder::survey_for_scan(Disk& disk) {
  Listing listing;
  Status searched = survey(disk, &listing.names);
  if (!searched.ok()) return searched.error();
  listing.highest = highest_number_;
  return listing;
}

// A folder that cannot be searched leaves the highest number at 0, and the search's error.
Status NetmailFolder::survey(Disk& disk, NameList* names) {
  // Watched from before the search, so no name that comes meanwhile is missed.
  watch_ = disk.watch(folder_);
  auto time = disk.mtime(folder_);
  int32_t highest = 0;
  auto found = search(disk);
  if (found.ok()) {
    std::string name;
    while ((*found)->next(name)) {
      auto n = message_number(name);
      if (n && *n > highest) highest = *n;
      if (names) names->add(name);
    }
  }
  highest_number_ = highest;
  highest_known_ = time.ok();
  if (time.ok()) highest_folder_time_ = *time;
  return found.ok() ? Status() : Status(found.error());
}

// unchanged, when given, tells whether the folder's time showed no change by anyone else
// (true) or the folder was searched afresh (false).
int32_t NetmailFolder::current_highest(Disk& disk, bool* unchanged) {
  if (watch_) {
    if (unchanged) *unchanged = true;
    if (highest_known_ && follow_watch()) return highest_number_;
    if (unchanged) *unchanged = false;
    return survey_highest(disk);
  }
  auto time = disk.mtime(folder_);
  bool same = highest_known_ && time.ok() && *time == highest_folder_time_;
  if (unchanged) *unchanged = same;
  if (same) return highest_number_;
  return survey_highest(disk);
}

// The names the watch reports since it was last read, of ours and every other program's. The
// highest number follows from them unless the file of the highest number went; a search of
// the whole folder at every change would cost a busy tosser's folder its whole size at each
// copy. False when the folder must be searched again.
bool NetmailFolder::follow_watch() {
  std::vector<FolderWatch::Change> changes;
  if (!watch_->changes(changes)) return false;
  int32_t highest = highest_number_;
  for (const auto& change : changes) {
    auto n = dos_wildcard_match("*.MSG", change.name) ? message_number(change.name) : std::nullopt;
    if (!n) continue;
    if (change.added) highest = std::max(highest, *n);
    if (!change.added && *n >= highest_number_) return false;
  }
  highest_number_ = highest;
  return true;
}

// Records a change of our own to the folder: the folder's time after it, and the number of the
// copy just named, if one was.
void NetmailFolder::note_own_change(Disk& disk, int32_t copy_number) {
  highest_number_ = std::max(highest_number_, copy_number);
  if (!highest_known_ || watch_) return;  // the watch reports our own changes as well
  auto time = disk.mtime(folder_);
  highest_known_ = time.ok();
  if (time.ok()) highest_folder_time_ = *time;
}

// N.MSG must not take the number of a file of any spelling ("n.Msg" counts, as on FAT), and
// looking up every spelling costs eight lookups in a large folder. When the folder's time or
// the watch shows no change since our survey or our own last change, the survey's answer holds
// for the mixed spellings; the spellings programs write (as given, lower and upper case) are
// looked up all the same, since a coarse clock step can hide a change. Any change shown, and a
// number found taken, get the lookup of every spelling.
Status NetmailFolder::name_copy(Disk& disk, int64_t number, bool folder_unchanged) {
  std::string name = file(message_name(number));
  return folder_unchanged ? disk.rename_noreplace_new_name(unfinished_copy_, name)
                          : disk.rename_noreplace(unfinished_copy_, name);
}

// The temporary name holds no letters, so the disk finds out at once that no other spelling of
// it exists instead of reading through a folder of thousands of messages.
Result<std::unique_ptr<File>> NetmailFolder::begin_copy(Disk& disk, FileTime now,
                                                       uint32_t permissions) {
  // Without a watch, another program's change must show before ours hides it in the time.
  if (!watch_) current_highest(disk);
  // A journal left empty tells the next run that no temporary copy is left: from the first
  // one on, it holds a record until a run ends without leaving any.
  if (journal_ && !copies_begun_) copies_begun_ = journal_->note_copies_begin(now).ok();
  // Each copy of the run gets a name of its own, also within one step of the clock: the
  // journal tells a copy's naming by its temporary name.
  for (int attempt = 0;; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".~%lld-%09d-%d.$$$", static_cast<long long>(now.sec),
                  static_cast<int>(now.nsec), next_copy_serial_++);
    std::string path = file(name);
    auto created = disk.create_exclusive(path, permissions);
    if (created.ok()) {
      unfinished_copy_ = std::move(path);
      note_own_change(disk);
      return created;
    }
    if (!created.error().exists() || attempt + 1 == kMaxTempAttempts) return created;
  }
}

Result<int32_t> NetmailFolder::place_copy(Disk& disk) {
  // Numbered only now, complete, so it is one above the highest number at this moment.
  bool folder_unchanged = false;
  int64_t number = int64_t{current_highest(disk, &folder_unchanged)} + 1;
  for (int attempt = 1;; ++attempt) {
    if (number > kHighestMessageNumber) {
      return Error{EEXIST, "No message number is free above " +
                               std::to_string(kHighestMessageNumber)};
    }
    Status renamed = name_copy(disk, number, folder_unchanged);
    if (renamed.ok()) break;
    if (!renamed.error().exists() || attempt == kMaxNumberAttempts) return renamed.error();
    // Taken since our survey: search again and take the next number above both.
    number = std::max<int64_t>(survey_highest(disk), number) + 1;
    folder_unchanged = false;
  }
  unfinished_copy_.clear();
  note_own_change(disk, static_cast<int32_t>(number));
  placed_copies_.push_back(static_cast<int32_t>(number));
  return static_cast<int32_t>(number);
}

Result<int32_t> NetmailFolder::commit_copy(Disk& disk, bool journaled, FileTime run_mark,
                                           const MessageIdentity& identity) {
  Journal* journal = journaled ? journal_.get() : nullptr;
  const bool flush_each = flushes_each_copy(journaled);
  const std::string temporary = unfinished_copy_name();
  const bool naming_recorded =
      journal && !flush_each && journal->note_naming(run_mark, identity, temporary).ok();
  auto placed = place_copy(disk);
  if (!placed.ok()) {
    // Without its undo the record would take the removed file for a rename: the file stays.
    if (naming_recorded && !journal->note_naming_undone(temporary).ok()) keep_unfinished_copy();
    return placed;
  }
  // A run killed before this record leaves one message that the next run forwards again, never
  // one that it passes over. A name that could not be flushed is not recorded: at worst the
  // message is forwarded again.
  if (naming_recorded) {
    journal->note_named(run_mark, identity);
  } else if (journal && (!flush_each || disk.sync_folder(folder_).ok())) {
    journal->note_copy(run_mark, identity);
  }
  return placed;
}

Status NetmailFolder::flush_placed_copies(Disk& disk) {
  for (int32_t n : placed_copies_) {
    auto copy = disk.open(message_file(n), OpenMode::kReadNoLink);
    if (!copy.ok() && copy.error().not_found()) continue;
    if (!copy.ok()) return copy.error();
    Status synced = (*copy)->sync();
    (*copy)->close();
    if (!synced.ok()) return synced;
  }
  return placed_copies_.empty() ? Status() : disk.sync_folder(folder_);
}

void NetmailFolder::abandon_copy(Disk& disk) {
  if (unfinished_copy_.empty()) return;
  if (!disk.remove(unfinished_copy_).ok()) copies_left_ = true;
  unfinished_copy_.clear();
}

Status NetmailFolder::open_journal(Disk& disk) {
  auto journal = std::make_unique<Journal>(
      disk, journal_file(),
      [folder = folder_](std::string_view name) { return file_in(folder, name); });
  Status opened = journal->open();
  if (opened.ok()) journal_ = std::move(journal);
  return opened;
}

Status NetmailFolder::try_lock() {
  if (!journal_ || !journal_->file()) return Error{EBADF, "The journal is not open"};
  Status locked = journal_->file()->try_lock();
  if (locked.ok()) locked_ = true;
  return locked;
}

ForwardedRecord* NetmailFolder::open_record(Disk& disk, int64_t now) {
  auto record = std::make_unique<ForwardedRecord>(record_file());
  Status loaded = record->load(disk, now);
  if (!loaded.ok() && !loaded.error().not_found()) {
    record_.reset();
    return nullptr;
  }
  record_ = std::move(record);
  return record_.get();
}

void NetmailFolder::close_journal() {
  if (journal_ && journal_->file()) journal_->file()->close();
  journal_.reset();
}

bool NetmailFolder::is_temporary_copy_name(std::string_view name) {
  // ".~<seconds>-<nanoseconds>-<serial>.$$$", as begin_copy makes them.
  if (!name.starts_with(".~") || !name.ends_with(".$$$")) return false;
  std::string_view middle = name.substr(2, name.size() - 6);
  return !middle.empty() && middle.find_first_not_of("0123456789-") == std::string_view::npos;
}

std::string NetmailFolder::unfinished_copy_name() const {
  return split_dos_pattern(unfinished_copy_).name;
}

bool NetmailFolder::is_torn_copy(std::string_view bytes) {
  if (bytes.find_first_not_of('\0') == std::string_view::npos) return true;
  constexpr size_t kHeaderSize = 190;
  if (bytes.size() <= kHeaderSize) return false;  // too little to tell whose it is
  std::string_view text = bytes.substr(kHeaderSize);
  const bool ours = text.starts_with("\x01MSGID: ") &&
                    text.substr(0, 256).find("\r\x01PID: MAILPAL+ ") != std::string_view::npos;
  return ours && text.find('\0') != text.size() - 1;
}

int NetmailFolder::remove_torn_copies(Disk& disk, FileTime settled_before) {
  if (!locked_ || !journal_) return 0;
  const std::optional<FileTime> from = journal_->replay().unsealed_copies_from;
  if (!from) return 0;
  auto found = search(disk);
  if (!found.ok()) return 0;
  std::vector<std::string> names;
  for (std::string name; (*found)->next(name);) {
    if (message_number(name)) names.push_back(name);
  }
  int removed = 0;
  for (const std::string& name : names) {
    const std::string path = file(name);
    auto time = disk.mtime(path);
    if (!time.ok() || *time < *from || !(*time < settled_before)) continue;
    auto opened = disk.open(path, OpenMode::kReadNoLink);
    if (!opened.ok()) continue;
    auto size = (*opened)->size();
    (*opened)->close();
    if (!size.ok()) continue;
    auto bytes = read_prefix(disk, path, static_cast<size_t>(*size) + 1);
    if (bytes.ok() && is_torn_copy(*bytes) && disk.remove(path).ok()) ++removed;
  }
  return removed;
}

int NetmailFolder::remove_leftover_copies(Disk& disk) {
  if (!locked_ || !journal_ || journal_->found_empty()) return 0;
  // Those that stay are looked for again by the next run.
  copies_left_ = true;
  if (!journal_->temporaries_removable()) return 0;
  auto names = disk.hidden_files(folder_);
  if (!names.ok()) return 0;
  int removed = 0, kept = 0;
  for (const std::string& name : *names) {
    if (!is_temporary_copy_name(name)) continue;
    if (disk.remove(file(name)).ok()) {
      ++removed;
    } else {
      ++kept;
    }
  }
  copies_left_ = kept > 0;
  return removed;
}

namespace {

// Serials reserved at a time: one write of the file serves this many copies.
constexpr uint32_t kSerialBlock = 1024;

// "%08x\n"; nothing for anything else.
std::optional<uint32_t> parse_serial(std::string_view text) {
  if (text.size() != 9 || text[8] != '\n') return std::nullopt;
  uint32_t value = 0;
  for (char c : text.substr(0, 8)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

uint32_t NetmailFolder::next_msgid_serial(Disk& disk, int64_t now_sec) {
  if (!serial_loaded_) {
    serial_loaded_ = true;
    // Never through a link planted at the name: a file of ours is read as it stands.
    auto opened = disk.open(serial_file(), OpenMode::kReadNoLink);
    if (opened.ok()) {
      char text[16];
      auto got = (*opened)->read(text, sizeof text);
      (*opened)->close();
      if (got.ok()) {
        if (auto value = parse_serial(std::string_view(text, *got))) {
          last_serial_ = reserved_serial_ = *value;
        }
      } else {
        serial_status_ = got.error();
      }
    } else if (!opened.error().not_found()) {
      serial_status_ = opened.error();
    }
  }
  const auto now = static_cast<uint32_t>(now_sec);  // the serial holds the time's low 32 bits
  const uint32_t serial = std::max(now, last_serial_ + 1);
  last_serial_ = serial;
  serial_given_ = true;
  if (serial > reserved_serial_) {
    reserved_serial_ = serial + kSerialBlock;
    if (Status written = write_serial_file(disk, reserved_serial_); !written.ok()) {
      serial_status_ = written;
    }
  }
  return serial;
}

Status NetmailFolder::save_msgid_serial(Disk& disk) {
  if (!serial_given_) return Status();
  Status written = write_serial_file(disk, last_serial_);
  if (written.ok()) reserved_serial_ = last_serial_;
  return serial_status_.ok() ? written : serial_status_;
}

// Written whole under a new name and renamed over the file, so a crash leaves the old value
// or the new one, and a link at the name is replaced, never followed.
Status NetmailFolder::write_serial_file(Disk& disk, uint32_t value) {
  // Not noted as a change of our own: another program's file stored meanwhile would pass
  // unseen. The folder's new time costs the next copy one search, at most twice a run.
  const std::string temporary = file(".MAILPAL.SE~");
  auto created = disk.create_exclusive(temporary, 0644);
  if (!created.ok() && created.error().exists()) {
    // Left by a run that ended between its create and its rename.
    (void)disk.remove(temporary);
    created = disk.create_exclusive(temporary, 0644);
  }
  if (!created.ok()) return created.error();
  char text[16];
  std::snprintf(text, sizeof text, "%08x\n", static_cast<unsigned>(value));
  Status wrote = (*created)->write(text, 9);
  Status closed = (*created)->close();
  if (wrote.ok()) wrote = closed;
  if (wrote.ok()) wrote = disk.rename_replace(temporary, serial_file());
  if (!wrote.ok()) (void)disk.remove(temporary);
  return wrote;
}

}  // namespace mailpal
