// The netmail folder and everything the run does in it: the names of its files, the one search
// of its stored messages, the numbering of the copies, the placing of a finished copy under its
// number and the removal of one that was not finished. Built once from the settings' netmail
// path; the rest of the run asks it instead of rebuilding paths. Every call that touches the
// folder is handed the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forwarder/forwarded_record.h"
#include "forwarder/journal.h"
#include "platform/disk.h"

namespace mailpal {

// The number a stored message's file name gives: the decimal number at its start, as "%d.MSG"
// reads it (the rest of the name does not matter once the number is read). A name that does
// not begin with a number gives none, and neither does one whose number lies outside 1 to
// kHighestMessageNumber: a folder may grow far beyond 32767 messages, but one stray name such
// as 2147483647.MSG must not leave no number free for the copies.
std::optional<int32_t> message_number(std::string_view file_name);

// The numbers stored messages have: from 1 to the largest that a DOS name's eight characters
// hold. A name with a number beyond (2147483647.MSG, -5.MSG, 0.MSG) is no message of ours,
// passed over like NOTES.MSG: it neither stops the numbering nor is forwarded.
constexpr int32_t kHighestMessageNumber = 99'999'999;

// The names a search found, in the order found, kept in one buffer: a folder of 100,000
// messages costs about a megabyte, not a string object each.
class NameList {
 public:
  void add(std::string_view name) {
    text_.append(name);
    text_.push_back('\0');  // no file name holds one
  }
  // The name at pos, moving pos past it; false after the last.
  bool next(size_t& pos, std::string_view& name) const {
    if (pos >= text_.size()) return false;
    size_t end = text_.find('\0', pos);
    name = std::string_view(text_).substr(pos, end - pos);
    pos = end + 1;
    return true;
  }

 private:
  std::string text_;
};

class NetmailFolder {
 public:
  NetmailFolder() = default;
  // folder: the DOS path of the folder as the record holds it ("C:\FIDO\NETMAIL").
  explicit NetmailFolder(std::string folder) : folder_(std::move(folder)) {}

  const std::string& path() const { return folder_; }
  // A file in the folder ("%s\\%s").
  std::string file(std::string_view name) const { return file_in(folder_, name); }
  static std::string file_in(std::string_view folder, std::string_view name);
  // The run timestamp, MAILPAL.TIM.
  std::string timestamp_file() const { return file("MAILPAL.TIM"); }
  // The file of message n. found is the name under which the search found it, if any: when
  // it is a spelling of "N.MSG" in any case, the message is that file and is reached by the
  // spelling found, without looking the name up. Otherwise (0012.MSG stands for 12.MSG, or no
  // name is known) it is "N.MSG", which the disk looks up as DOS does.
  std::string message_file(int32_t n, std::string_view found = {}) const;

  // The one search of the stored messages ("*.MSG"), in directory order. A folder that is not
  // there gives ENOENT; one that cannot be read, its error.
  Result<std::unique_ptr<DirSearch>> search(Disk& disk) const;

  // Numbering. The highest number any stored message gives (0 when none does) is kept and
  // followed through the folder's watch, or with the folder's modification time where the disk
  // cannot watch, so a copy need not search the whole folder again (netmail_folder.cc tells why
  // that is sound).
  // survey_highest searches afresh and records the answer; a folder that cannot be searched
  // counts as empty, as the system's search reports it.
  int32_t survey_highest(Disk& disk);
  // The survey a scan starts with, whose search also lists the stored messages for the scan
  // to walk, so the folder is read once for both: their names in directory order, or the
  // search's error (ENOENT for a missing folder). What comes to the folder afterwards is
  // beyond the highest number, or newer than a mark taken before, and is left to the next run.
  struct Listing {
    NameList names;
    int32_t highest = 0;  // the highest number they give
  };
  Result<Listing> survey_for_scan(Disk& disk);

  // Placing a copy. begin_copy creates the copy under a hidden temporary name, unique to this
  // attempt (no two copies of a run share one), that no "*.MSG" search finds; now makes the
  // name. The copy gets the permission bits given (its original's, so private netmail stays
  // private). The copy is unfinished until place_copy or abandon_copy.
  Result<std::unique_ptr<File>> begin_copy(Disk& disk, FileTime now, uint32_t permissions);
  // Names the finished (closed) copy N.MSG, one above the highest number present at this
  // moment, never replacing a file: a number taken meanwhile makes it search again and take
  // the next free one. Returns the number. On failure the copy stays unfinished.
  Result<int32_t> place_copy(Disk& disk);
  // Whether each copy must reach the disk before it is named: where the journal is in use
  // (journaled) and the disk does not name its boot, so a record may outlive an unflushed copy.
  bool flushes_each_copy(bool journaled) const {
    return journaled && journal_ && !journal_->boot_known();
  }
  // Places the finished copy of the message identity (place_copy) and records it in the journal
  // under the run timestamp run_mark when journaled. Where the boot is known the naming is
  // recorded just before the rename and undone when the rename fails, so a run killed even
  // inside the rename neither loses nor doubles the message; elsewhere the copy is recorded
  // once its name has reached the disk. Returns the number; on failure the copy stays
  // unfinished.
  Result<int32_t> commit_copy(Disk& disk, bool journaled, FileTime run_mark,
                              const MessageIdentity& identity);
  // The numbers of the copies placed so far in this run, in order.
  const std::vector<int32_t>& placed_copies() const { return placed_copies_; }
  // Puts the copies placed in this run on the disk itself, each file, then the folder's
  // entries for them: only what this run wrote, so the flush never waits for the data of
  // other programs on the same file system. Each copy's writing was started as it was
  // finished (File::start_writeback), so most of it is done or under way, and the flushes go
  // out together. A copy that is gone (sent and removed already) has nothing to flush.
  Status flush_placed_copies(Disk& disk);
  // Removes the unfinished copy, if there is one: the one clean-up for every way a copy ends
  // unplaced (a failed write, a fatal error, a stop requested by a signal).
  void abandon_copy(Disk& disk);
  // The DOS path of the unfinished copy, and its name in the folder; empty when there is none.
  const std::string& unfinished_copy() const { return unfinished_copy_; }
  std::string unfinished_copy_name() const;
  // Lets the unfinished copy be without removing it: its file must stay for a later run to
  // find (a naming record that could not be voided names it).
  void keep_unfinished_copy() {
    unfinished_copy_.clear();
    copies_left_ = true;
  }
  // Whether a temporary copy of ours may be left in the folder when the run ends (one that
  // could not be removed, or was kept): the journal must then not be emptied, so that the next
  // run looks for it.
  bool copies_left() const { return copies_left_; }

  // The journal of the copies placed since the run timestamp was renewed (journal.h), in a
  // hidden file that no DOS program looks at; its open file carries the folder's lock.
  std::string journal_file() const { return file(".MAILPAL.JNL"); }
  // Opens the journal for the run (creating it when missing); it stays open until the run
  // ends. The folder's error (ENOENT for a missing folder) when it cannot be opened.
  Status open_journal(Disk& disk);
  // The open journal, or null: before open_journal, or when it could not be opened.
  Journal* journal() { return journal_.get(); }
  // The record of the messages forwarded from the folder (forwarded_record.h), in a hidden
  // file beside the journal.
  std::string record_file() const { return file(".MAILPAL.FWD"); }
  // Reads the record once for the run at now: null when it is there and cannot be read (then
  // nothing is looked up in it or added to it).
  ForwardedRecord* open_record(Disk& disk, int64_t now);
  ForwardedRecord* record() { return record_.get(); }
  // Closes the journal, which ends the folder's lock: the last thing a run does.
  void close_journal();
  // Tries once to take the folder's lock, which the open journal carries; held from then on.
  Status try_lock();
  // Removes the temporary copies of our own naming that a run ended before it could place
  // them (kill -9, a power loss). Only while this run holds the folder's lock, so none of
  // them is a live run's, and once the journal has been read and has voided the records of
  // those it names (journal.h), so no later reading takes a removed one for a rename. A
  // journal read empty says that there are none: the folder is not read. Returns how many
  // were removed.
  int remove_leftover_copies(Disk& disk);
  // Removes the copies under their numbers that a power cut left empty or torn: after a
  // restart, the journal names runs of the boot before that no seal follows, and the copies
  // they made from their C record's time on may have had their names reach the disk before
  // their text. A numbered file from that time on, last changed before settled_before (so no
  // program is writing it now), that holds nothing but zeros or is the beginning of a copy of
  // ours without its end, is removed; the message it was made of is forwarded again, as its
  // record counts for nothing. Only while this run holds the folder's lock, after the journal
  // was read. Returns how many were removed.
  int remove_torn_copies(Disk& disk, FileTime settled_before);
  // Whether the bytes of a numbered file are a copy of ours that a power cut tore: empty or
  // only zeros, or a copy's header and kludges without the one NUL that ends a whole text.
  static bool is_torn_copy(std::string_view bytes);
  // Whether name is of our temporary copies' naming.
  static bool is_temporary_copy_name(std::string_view name);

  // MSGID serials. A tosser that checks netmail for dupes by MSGID keeps one message of each
  // serial, so every copy gets one of its own: the time in seconds, or one above the last
  // serial given, whichever is larger, the last one kept across runs in a hidden file that no
  // DOS program looks at. Serials taken beyond what the file says are reserved there first,
  // a block at a time, so a run killed before its end leaves no serial to be given again.
  std::string serial_file() const { return file(".MAILPAL.SER"); }
  // The serial of the next copy. A file that cannot be read or written costs only the memory
  // of earlier runs: the time and the serials of this run still keep the serials apart; its
  // error is kept for save_msgid_serial to tell.
  uint32_t next_msgid_serial(Disk& disk, int64_t now_sec);
  // Records the last serial given, when this run gave any (before the run's flush). The error
  // of the file, of this write or of a reservation before it.
  Status save_msgid_serial(Disk& disk);

 private:
  Status survey(Disk& disk, NameList* names);
  int32_t current_highest(Disk& disk, bool* unchanged = nullptr);
  bool follow_watch();
  void note_own_change(Disk& disk, int32_t copy_number = 0);
  Status name_copy(Disk& disk, int64_t number, bool folder_unchanged);

  std::string folder_;
  // The highest number as last found, and the folder's time when it was true.
  bool highest_known_ = false;
  int32_t highest_number_ = 0;
  FileTime highest_folder_time_;
  // The names that came to the folder or left it since the last survey, when the disk can tell.
  std::unique_ptr<FolderWatch> watch_;
  std::string unfinished_copy_;
  std::vector<int32_t> placed_copies_;
  std::unique_ptr<Journal> journal_;
  std::unique_ptr<ForwardedRecord> record_;
  bool locked_ = false;
  int next_copy_serial_ = 0;  // the last part of the next temporary name
  Status write_serial_file(Disk& disk, uint32_t value);
  bool serial_loaded_ = false;
  uint32_t last_serial_ = 0;      // the last MSGID serial given, by this run or an earlier one
  uint32_t reserved_serial_ = 0;  // the file says so much: serials up to it are taken
  bool serial_given_ = false;
  Status serial_status_;
  bool copies_left_ = false;
  bool copies_begun_ = false;  // the journal knows that this run makes copies
};

}  // namespace mailpal
