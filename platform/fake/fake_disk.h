// An in-memory disk for tests and fuzz targets: a FAT-like tree (names matched without regard
// to case, spelling kept, new names in lower case, directory order = order of creation) that
// follows the same path rules as PosixDisk, records what the program did to it and can be told
// to fail the way a real disk does (full disk, read-only folder, a file that vanishes). It
// also holds what another user may plant: symbolic links (as the last part of a path) and
// FIFOs, with PosixDisk's answers to them, and each file's permission bits and lock.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/environment.h"

namespace mailpal {

namespace fake_tree {
struct Node;
struct TreePath;
}

class FakeDisk : public Disk {
 public:
  // Operations that inject() can make fail.
  enum class Op {
    kOpenRead,   // open(kRead)
    kCreate,     // open in any writing mode (create, truncate, exclusive, append)
    kWrite,      // File::write
    kClose,      // File::close of a file opened for writing
    kMtime,      // Disk::mtime and File::mtime
    kOpenFileMtime,  // File::mtime only: the time of a file that opened
    kSetMtime,   // Disk::set_mtime
    kRemove,     // Disk::remove
    kRename,     // rename_noreplace, rename_noreplace_new_name and rename_replace
    kFind,       // Disk::find and Disk::hidden_files
    kSync,       // File::sync, Disk::sync_folder and Disk::sync_file_system
    kLock,       // File::try_lock
  };

  // What the program did, in order. Paths are the fake tree's own ("/fido/netmail/42.msg").
  // Any open that makes a new file is kCreated, an append included; set-up calls and the
  // tricks below record nothing. kSynced is a File::sync that succeeded, kFolderSynced a
  // sync_folder, kLocked a try_lock that took the lock, kFileSystemSynced a sync_file_system,
  // kWritebackStarted a File::start_writeback.
  struct Event {
    enum class Kind {
      kCreated,
      kTruncated,
      kAppended,
      kRemoved,
      kRenamed,
      kMtimeSet,
      kSynced,
      kFolderSynced,
      kLocked,
      kFileSystemSynced,
      kWritebackStarted,
    };
    Kind kind;
    std::string path;
    std::string to;  // kRenamed only
  };

  // The tree starts as an empty root folder "/", which is also the current folder. Writes,
  // creates and changes to a folder stamp the time that now gives (a FakeClock's now(), say);
  // without it, the time set with set_now() (default 2020-01-01 00:00:00 UTC). env supplies
  // MAILPAL_DRIVE_X, whose values are folders of the fake tree, matched by exact name.
  FakeDisk();
  explicit FakeDisk(std::function<FileTime()> now, Environment env = {});
  ~FakeDisk() override;
  FakeDisk(const FakeDisk&) = delete;
  FakeDisk& operator=(const FakeDisk&) = delete;

  // Disk. Files it hands out must not outlive it. The renames move files only (EISDIR for a
  // folder); within one folder a renamed file keeps its place in directory order. A link is
  // followed where PosixDisk follows one (exists, writable, mtime, kRead) and refused with
  // ELOOP where it is not (the writing modes, kReadNoLink, set_mtime); remove and the renames
  // take the link itself. A FIFO is refused by the reading modes (EINVAL) and, having no
  // reader, by the writing ones (ENXIO). New files get the bits 0644, as under a umask of 022,
  // but those of create_exclusive.
  Result<std::unique_ptr<File>> open(std::string_view path, OpenMode mode) override;
  Result<std::unique_ptr<File>> create_exclusive(std::string_view path,
                                                 uint32_t permissions) override;
  Status sync_folder(std::string_view folder) override;
  bool exists(std::string_view path) override;
  bool writable(std::string_view path) override;
  Result<FileTime> mtime(std::string_view path) override;
  Status set_mtime(std::string_view path, FileTime time) override;
  Status remove(std::string_view path) override;
  Status rename_noreplace(std::string_view from, std::string_view to) override;
  Status rename_noreplace_new_name(std::string_view from, std::string_view to) override;
  Status rename_replace(std::string_view from, std::string_view to) override;
  Result<std::unique_ptr<DirSearch>> find(std::string_view pattern) override;
  Result<std::vector<std::string>> hidden_files(std::string_view folder) override;
  // Records kSynced with the folder's path.
  Status sync_file_system(std::string_view folder) override;
  // Every name that comes to be in the folder or goes, however (set-up calls included), until
  // set_watching(false) makes this disk one that cannot watch.
  std::unique_ptr<FolderWatch> watch(std::string_view folder) override;
  void set_watching(bool on) { watching_ = on; }
  // The boot set with set_boot_id(), empty by default (a host that cannot tell). A test
  // "restarts the system" by setting another; the tree keeps everything, so the test itself
  // takes away what such a restart would have lost.
  std::string boot_id() override { return boot_id_; }
  void set_boot_id(std::string boot) { boot_id_ = std::move(boot); }
  // The path in the fake tree ("/W/FIDO/NETMAIL").
  std::string host_name(std::string_view path) override;
  bool can_write_in(std::string_view folder) override;

  // Setting up. Paths are DOS paths under the same rules as the Disk calls; missing folders on
  // the way are created. Names are kept as spelled here (add_file("/NM/12.MSG") makes an
  // upper-case entry). An entry of exactly that spelling is replaced in place; names that
  // differ in case make separate entries, as on Linux. A new entry changes the modification
  // time of its folder, as anything that adds, removes or renames an entry does.
  void add_file(std::string_view path, std::string_view bytes);
  void add_file(std::string_view path, std::string_view bytes, FileTime mtime);
  void add_folder(std::string_view path);
  void set_read_only(std::string_view path, bool read_only = true);  // file or folder
  // A symbolic link at path to target, a path of the tree that need not exist; a FIFO.
  void add_link(std::string_view path, std::string_view target);
  void add_fifo(std::string_view path);
  // A file's nine permission bits; the owner's write bit is the read-only attribute.
  void set_permissions(std::string_view path, uint32_t bits);
  void set_env(Environment env) { env_ = std::move(env); }
  void set_current_folder(std::string_view path);  // for relative paths; default "/"
  void set_now(FileTime t) { fixed_now_ = t; }
  // Stamps and set times are rounded down to this step, as FAT keeps them (default 1 ns).
  void set_time_step(int64_t ns) { time_step_ns_ = ns; }
  int64_t time_step_ns(std::string_view) override { return time_step_ns_; }
  // Puts the named entries of folder first, in the given order; the others keep their order
  // behind them. Names are matched without regard to case.
  void set_order(std::string_view folder, const std::vector<std::string>& names);

  // Looking at the tree.
  std::optional<std::string> read_file(std::string_view path) const;
  std::optional<FileTime> file_mtime(std::string_view path) const;
  bool is_read_only(std::string_view path) const;
  bool is_folder(std::string_view path) const;
  bool is_link(std::string_view path) const;  // the entry itself, not what it names
  std::optional<uint32_t> permissions(std::string_view path) const;
  // Whether an open file holds the lock of the file at path.
  bool is_locked(std::string_view path) const;
  // Names in folder (files and subfolders, hidden ones too) in directory order; empty when
  // the folder does not exist.
  std::vector<std::string> list(std::string_view folder) const;
  const std::vector<Event>& events() const { return events_; }
  // The paths of the events of one kind, in order.
  std::vector<std::string> events_of(Event::Kind kind) const;
  void clear_events() { events_.clear(); }
  // Called with each event as it is recorded, for a test that makes something happen right
  // after a step (a stop request, say); none by default.
  void on_event(std::function<void(const Event&)> hook) { event_hook_ = std::move(hook); }
  // Files opened and not yet closed (destroying a File without close() counts as closing).
  int open_files() const { return open_files_; }

  // Power cuts, as a crash-simulating file layer makes them: what was flushed (File::sync, a
  // folder's sync_folder, sync_file_system, or flush_everything) is kept, what was not is
  // dropped or torn. A test makes one at a chosen step of a run, then sets another boot.
  enum class Cut {
    kLoseUnflushed,    // every folder's entries and every file's data and time as last
                       // flushed: names made or renamed since are gone or undone, removals
                       // undone
    kKeepNames,        // the names and file times as they are (their metadata reached the
                       // disk), the data as last flushed: a file never flushed is empty
    kKeepNamesZeroed,  // names and sizes as they are, the bytes not flushed read as zeros
  };
  void power_cut(Cut how);
  // Counts everything as it is now as flushed: what a test set up before the run.
  void flush_everything();

  // Faults.
  // The next count calls of op fail with err; a negative count means every call from now on.
  // With where set, only calls on that file or on anything inside that folder count (a DOS
  // path, matched without regard to case).
  void inject(Op op, int err, int count = 1, std::string_view where = {});
  // After budget more bytes have been written (over all files), writes fail with ENOSPC; the
  // bytes that still fit are stored. With at_close, writes go on succeeding, the bytes beyond
  // the budget are lost and close() reports ENOSPC, as a disk that allocates late does.
  void set_write_budget(size_t budget, bool at_close = false);
  void clear_write_budget() { budget_.reset(); }
  // At the next open of path (any mode) the file is gone first, or cut to size bytes.
  void vanish_at_next_open(std::string_view path);
  void shrink_at_next_open(std::string_view path, size_t size);
  // ... or a FIFO stands in its place, as if swapped in after the search found the file.
  void fifo_at_next_open(std::string_view path);
  void clear_faults();

  using Node = fake_tree::Node;
  class FakeFile;
  class FakeSearch;

 private:
  // Where a path led: the entry and the folder holding it.
  struct Resolved {
    std::shared_ptr<Node> parent;  // folder holding the entry; null when it is the root
    std::shared_ptr<Node> node;    // the entry, null when it does not exist yet
    std::string name;              // its spelling: the existing one, or lower case for a new one
    std::string path;              // full path in the fake tree
  };
  struct Fault {
    Op op;
    int err;
    int count;
    std::string where;  // canonical folded path, empty for everywhere
  };

  FileTime now() const;
  Result<Resolved> resolve(std::string_view path, bool last_may_be_missing) const;
  std::shared_ptr<Node> resolve_node(std::string_view path) const;
  // What node names when it is a link (null for a link to nothing); node itself otherwise.
  std::shared_ptr<Node> followed(std::shared_ptr<Node> node) const;
  Result<std::unique_ptr<File>> open_new(std::string_view path, OpenMode mode,
                                         uint32_t permissions);
  // Makes the folders of tp (path as given, for messages), all of them or all but the last
  // step; returns the last folder made or found.
  std::shared_ptr<Node> make_path(const fake_tree::TreePath& tp, std::string_view path,
                                  bool last_is_folder);
  std::optional<Error> take_fault(Op op, const std::string& canonical_path);
  void apply_open_tricks(const std::string& canonical_path);
  void touch_folder(Node& folder);
  void record(Event::Kind kind, std::string path, std::string to = {});
  Status do_rename(std::string_view from, std::string_view to, bool replace,
                   bool new_name = false);
  // Used by FakeFile.
  Status file_write(Node& node, bool append, size_t& pos, const char* buf, size_t n,
                    bool& lost_at_close);

  std::function<FileTime()> now_fn_;
  int64_t time_step_ns_ = 1;
  FileTime rounded(FileTime t) const;
  FileTime fixed_now_{1577836800, 0};
  Environment env_;
  std::string cwd_ = "/";
  std::shared_ptr<Node> root_;
  std::vector<Event> events_;
  std::function<void(const Event&)> event_hook_;
  std::vector<Fault> faults_;
  std::optional<size_t> budget_;
  bool budget_at_close_ = false;
  struct OpenTrick {
    enum class Kind { kVanish, kShrink, kFifo } kind;
    size_t size = 0;  // kShrink
  };
  std::map<std::string, OpenTrick> open_tricks_;  // folded path -> what happens at its open
  int open_files_ = 0;
  uint64_t next_id_ = 1;
  bool watching_ = true;
  std::string boot_id_;
};

}  // namespace mailpal
