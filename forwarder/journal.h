// The forwarder's journal: a small hidden file in the netmail folder that records each message
// forwarded since the run timestamp was last renewed, so a run that was stopped before it could
// renew the timestamp is not forwarded again by the next one, and a rescan request that was
// owed when a run stopped is still made.
//
// The file is text, one record a line, each ended by LF; a line that is not whole (a run killed
// while appending it) or not understood counts for nothing:
//   "B <sec> <nsec>"                   a section: the records below it belong to the run
//                                      timestamp of that time (MAILPAL.TIM's time when written)
//   "U <boot>"                         the records below were written while the system ran
//                                      under that boot (Disk::boot_id); "U" alone, or no U
//                                      line above, under none known
//   "F <number> <sec> <nsec> <size>"   a copy of the message of that number, file time and size
//                                      is in place under its own number
//   "P <number> <sec> <nsec> <size> <temporary>"
//                                      a copy of that message, finished under that temporary
//                                      name, is being named: it is in place once the temporary
//                                      file is gone
//   "X <temporary>"                    the copy under that temporary name was not named: the
//                                      P record of that name counts for nothing
//   "S"                                written after a flush of the file system: the copies
//                                      named by the records above, of the boot in force, have
//                                      reached the disk
//   "D"                                the rescan request for every copy above has been made
//   "C <sec> <nsec>"                   where the boot is known: a run's copies are made from
//                                      that time on; flushed before its first copy, so that
//                                      after a restart the run that finds no seal of that boot
//                                      knows which copies a power cut may have left torn
// Where the boot is known, a run appends a P record just before it renames a finished copy
// from its temporary name to its number, and an X record when that rename fails. The next run
// reads a P record as the copy in place when the temporary file is gone, and as no copy when
// it is still there (it voids the record with an X before the file is removed), so a run
// killed at any point, also inside the rename, neither loses nor doubles a message. Where the
// boot is not known, the F record comes after the rename, so a run killed between the two
// leaves one message that the next run forwards a second time, and none is lost. The records of a section
// count only while MAILPAL.TIM still has the section's time: once it is renewed they are void,
// so whatever a crash leaves between renewing the timestamp and emptying the journal, no
// message is passed over for it. A copy recorded after the last D is owed a rescan request.
//
// A kill loses nothing that was handed to the system, so where the boot is known neither a copy
// nor its record is flushed on its own: one flush of the file system, followed by an S, makes a
// run's copies durable. Only a restart of the system can leave on the disk a record whose copy
// is not there, so an F record counts when it was written under the boot the system runs under
// now, or when an S of its boot follows it; one of another boot that no S seals counts for
// nothing, and its message is forwarded again (at worst twice after a power loss, never lost).
// Where the boot is not known (records without a U, as a journal from before boots were
// recorded has), each copy and its folder entry were flushed before the record, which counts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/disk.h"

namespace mailpal {

// What makes a stored message the same message to a later run: its number, file time and size.
struct MessageIdentity {
  int32_t number = 0;
  FileTime time;
  int64_t size = 0;
  bool operator==(const MessageIdentity&) const = default;
};

struct MessageIdentityHash {
  size_t operator()(const MessageIdentity& m) const {
    uint64_t h =
        static_cast<uint64_t>(m.time.sec) * 1000000007u + static_cast<uint32_t>(m.time.nsec);
    h ^= (static_cast<uint64_t>(static_cast<uint32_t>(m.number)) << 32) ^
         static_cast<uint64_t>(m.size);
    return static_cast<size_t>(h * 0x9E3779B97F4A7C15ull);
  }
};

// What a journal's text tells a run whose run timestamp is base, under the boot boot (empty
// when the host cannot tell).
struct JournalReplay {
  std::unordered_set<MessageIdentity, MessageIdentityHash> forwarded;  // in force for base
  // P records in force that no X voids: whether each counts depends on its temporary file.
  struct Naming {
    MessageIdentity message;
    std::string temporary;
  };
  std::vector<Naming> naming;
  bool rescan_owed = false;  // a copy recorded after the last rescan request
  bool has_section = false;  // whether any section was opened, and the last one's time
  FileTime last_section;
  std::string last_boot;   // the boot the records at the end were written under
  bool unsealed = false;   // copies in force of this boot that no S follows: not yet flushed
  bool ends_open = false;  // the text ends inside a line
  // The earliest time from which runs under another boot, which no seal of their boot
  // follows, made copies (C records): a power cut may have left those copies empty or torn
  // under their numbers. None when there are no such runs.
  std::optional<FileTime> unsealed_copies_from;
};

JournalReplay replay_journal(std::string_view text, FileTime base, std::string_view boot);

// One record: a line of its letter and blank-separated fields.
struct JournalRecord {
  enum class Kind : char {
    kSection = 'B',       // B sec nsec
    kBoot = 'U',          // U boot, or U alone
    kCopy = 'F',          // F number sec nsec size
    kNaming = 'P',        // P number sec nsec size temporary
    kNamingUndone = 'X',  // X temporary
    kSealed = 'S',
    kRescanMade = 'D',
    kCopiesBegun = 'C',   // C sec nsec
  };
  Kind kind = Kind::kSealed;
  FileTime time{};            // a section's run timestamp, or when copies were begun
  MessageIdentity message{};  // a copy's or a naming's message
  std::string word{};         // the boot (empty: none known), or the temporary name
};
// The record's line, with its line end.
std::string encode_record(const JournalRecord& record);
// The record a line (without its line end) holds; nothing for a line that is no record.
std::optional<JournalRecord> decode_record(std::string_view line);

// The lines of single records.
std::string section_record(FileTime base);
std::string boot_record(std::string_view boot);
std::string copy_record(const MessageIdentity& message);
std::string naming_record(const MessageIdentity& message, std::string_view temporary);
std::string naming_undone_record(std::string_view temporary);
std::string copies_begun_record(FileTime from);

// The journal of one netmail folder, open for the whole run.
class Journal {
 public:
  // The records are written under the boot the disk names now.
  // file_in_folder gives the path of a file of the netmail folder (a temporary copy's).
  using FileInFolder = std::function<std::string(std::string_view name)>;
  Journal(Disk& disk, std::string path, FileInFolder file_in_folder);

  // Opens the journal for appending, creating it empty when there is none. The open file
  // carries the folder's lock, so it stays open until the run ends.
  Status open();
  File* file() { return file_.get(); }
  const std::string& path() const { return path_; }

  // Whether the disk names the boot: where it does not, a copy and its folder entry are to
  // be flushed before the copy is recorded.
  bool boot_known() const { return !boot_.empty(); }

  // Reads the journal and replays it for the run timestamp base. When a killed run left a
  // line without its end, the next record is preceded by a line end, so it stands on a line
  // of its own and the broken one counts for nothing.
  Status load(FileTime base);
  bool forwarded(const MessageIdentity& message) const {
    return replay_.forwarded.count(message) != 0;
  }
  bool rescan_owed() const { return replay_.rescan_owed; }
  // The copies in force for the run timestamp the journal was loaded with, those recorded
  // since under that timestamp included.
  const JournalReplay& replay() const { return replay_; }

  // Where the boot is known: records, just before the rename, that the copy of message
  // finished under the temporary name (a name in the journal's folder) is being named, in the
  // section of base; note_named once the rename is done (nothing is written), and
  // note_naming_undone when it failed. Without the undo the temporary file must stay.
  Status note_naming(FileTime base, const MessageIdentity& message, std::string_view temporary);
  void note_named(FileTime base, const MessageIdentity& message);
  Status note_naming_undone(std::string_view temporary);
  // Whether the temporary copies that killed runs left may be removed now: the journal was
  // read, and every one of them that a P record names has had its record voided.
  bool temporaries_removable() const { return loaded_ && temporaries_removable_; }
  // Whether the journal was read empty. A run writes a record before its first temporary copy
  // and empties the journal only when it leaves none behind (NetmailFolder), so an empty
  // journal tells that no run since left one, and the folder need not be read for them.
  bool found_empty() const { return loaded_ && found_empty_; }
  // Called before the run makes its first temporary copy, at now. Makes sure the journal
  // holds a record (the section and boot records the first copy's record would need, which
  // say nothing of any copy); where the boot is known, records that the run's copies are made
  // from now on (C) and puts that on the disk itself.
  Status note_copies_begin(FileTime now);
  // Records a copy in place, in the section of base (opened first when the last section is of
  // another time).
  Status note_copy(FileTime base, const MessageIdentity& message);
  // Opens a section of base even without a copy, with the copies given (those a renewed
  // timestamp still has to know of).
  Status note_section(FileTime base,
                      const std::unordered_set<MessageIdentity, MessageIdentityHash>& copies);
  // Whether copies recorded under this boot wait for a flush: a killed run's, or this one's.
  bool unsealed() const { return replay_.unsealed; }
  // Records, right after a successful flush of the file system, that the copies recorded so
  // far have reached the disk.
  Status note_sealed();
  // Puts the records written so far on the disk itself (the seal, before the timestamp that
  // depends on it moves on).
  Status sync() { return file_ ? file_->sync() : Status(Error{EBADF, "The journal is not open"}); }
  // Records that the rescan request for every copy so far has been made.
  Status note_rescan_made();
  // Empties the journal; the open file (and its lock) stays.
  Status empty();

 private:
  Status append(std::string text);
  // The B and U records that must come before a record of base, when the last ones differ.
  std::string context_records(const FileTime* base) const;
  // Notes that records were written after those context records: in base's section (when
  // given) and under this boot.
  void note_context_written(const FileTime* base);
  void resolve_namings();
  // The DOS path of a file beside the journal.

  Disk& disk_;
  std::string path_;
  FileInFolder file_in_folder_;
  std::string boot_;
  std::unique_ptr<File> file_;
  JournalReplay replay_;
  FileTime loaded_base_;
  bool loaded_ = false;
  bool temporaries_removable_ = false;
  bool found_empty_ = false;
  bool holds_records_ = false;  // known to hold a record now
};

}  // namespace mailpal
