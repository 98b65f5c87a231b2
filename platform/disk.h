// The DOS file services as the programs see them: paths are DOS paths (bytes, "\" or "/"
// separators, optional drive letter), names are matched without regard to case as on FAT, and
// directory search takes DOS wildcards. PosixDisk maps this onto a POSIX file system; FakeDisk
// (fake_disk.h) keeps a FAT-like tree in memory for tests and can be told to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace mailpal {

// A file's modification time at the precision the file system keeps. 64-bit seconds since
// 1970-01-01 UTC, so nothing overflows in 2038.
struct FileTime {
  int64_t sec = 0;
  int32_t nsec = 0;
  auto operator<=>(const FileTime&) const = default;
};

// A file's two times: when its data were last written, and when anything about it last
// changed, its entry included (a write, a rename into its folder, a copy made there, chmod,
// chown): Linux's ctime, the change time Windows keeps. A message moved or restored into the
// folder keeps its old modification time, but not its old change time.
struct FileStamps {
  FileTime modified;
  FileTime changed;
};

// Who owns a file, as the system numbers users and groups.
struct FileOwner {
  int64_t user = -1;
  int64_t group = -1;
  bool operator==(const FileOwner&) const = default;
};

// An open file. Reads and writes are binary: no translation of line ends.
class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes into buf; returns the count read, 0 at end of file.
  virtual Result<size_t> read(char* buf, size_t n) = 0;
  // Writes all n bytes or returns the error (ENOSPC for a full disk).
  virtual Status write(const char* buf, size_t n) = 0;
  // Modification time of the open file. A first call before any read of a file opened for
  // reading gives the time it had when it was opened (the status the open took).
  virtual Result<FileTime> mtime() = 0;
  // Hands what was written and is still gathered in the program to the system (no flush to
  // the disk itself): a process killed from then on loses none of it.
  virtual Status flush() { return Status(); }
  // Size in bytes of the open file as it is now; a first call before any read of a file
  // opened for reading may answer, as mtime() does, from the status the open took (the time
  // and size of one moment, which say together which file was read). ENOSYS where the file
  // cannot tell.
  virtual Result<int64_t> size() { return error_from_errno(ENOSYS); }
  // Flushes and closes; reports a write error that only shows at close. Further calls fail.
  // Closing ends a lock taken with try_lock().
  virtual Status close() = 0;

  // The permission bits of the open file (the nine rwx bits, 0640 for a private file), as
  // its open found them. A file system without them answers 0666, or 0444 for a read-only
  // file. EBADF once closed.
  virtual Result<uint32_t> permissions() = 0;
  // The user and group that own the open file (as its open found them), -1 each where the
  // file system keeps none.
  virtual Result<FileOwner> owner() { return FileOwner{}; }
  // Gives the open file owner's user and group (a -1 leaves that one as it is). Only a
  // process with the right may give a file away (root may; others only to a group of theirs):
  // EPERM otherwise. Asking for the owner a new file already has changes nothing.
  virtual Status set_owner(FileOwner owner) {
    (void)owner;
    return Status();
  }
  // Writes out what is gathered and has the system put the file's data and size on the disk
  // itself (fsync), so they survive a crash or a power loss from here on. The error of a
  // failed write or flush (EIO, ENOSPC); EBADF once closed.
  virtual Status sync() = 0;
  // Writes out what is gathered and has the system start putting the file's data on the disk
  // without waiting for it (sync_file_range on Linux), so that a sync() of this file later,
  // after many such files, finds its writing done or under way and the flushes of all of them
  // go out together. Makes nothing durable by itself. Nothing more where the host has no such
  // call. The error of a failed write; EBADF once closed.
  virtual Status start_writeback() { return Status(); }
  // Takes an exclusive lock on the open file without waiting. Fails with EWOULDBLOCK
  // (Error::busy()) while another open of the file holds it, in this process or another; any
  // other error when the file system keeps no locks (ENOLCK). The lock lasts until the file
  // is closed or the process ends, however it ends (kill -9 included), and binds only the
  // programs that ask for it. A caller that must wait sleeps between tries.
  virtual Status try_lock() = 0;
};

// Every mode that writes refuses to write through a symbolic link: the entry itself must be
// the file, or ELOOP (Error::link_refused()). The reading modes take only a regular file,
// judged on the file as opened, never on the name beforehand (a FIFO put in its place cannot
// block the open or a read): EISDIR for a folder, EINVAL (Error::not_regular()) for anything
// else that is not a regular file.
enum class OpenMode {
  kRead,             // existing regular file, for reading; a link is followed to it
  kReadNoLink,       // existing regular file that is not a link (ELOOP), for reading
  kCreateTruncate,   // create or empty, for writing
  kCreateExclusive,  // create a new file for writing; EEXIST if one of that name exists
  kAppend,           // create if missing, write at the end
};

// True for the modes that open a file for reading.
inline bool is_reading(OpenMode mode) {
  return mode == OpenMode::kRead || mode == OpenMode::kReadNoLink;
}

// One directory search in progress: the names it finds, in directory order.
class DirSearch {
 public:
  virtual ~DirSearch() = default;
  // Stores the next matching name (as spelled on disk) in name and returns true, or returns
  // false when the search is done.
  virtual bool next(std::string& name) = 0;
};

// What happens to the names of one folder while it is watched: files created there or renamed
// into it, removed or renamed away, by this program or any other.
class FolderWatch {
 public:
  struct Change {
    std::string name;
    bool added = true;  // false: the name is gone
  };
  virtual ~FolderWatch() = default;
  // Appends the changes since the watch began or since the last call, in order. False when
  // the watch lost track (too many at once, or it broke): the changes may be incomplete, so
  // the caller looks at the folder itself; the watch goes on from here.
  virtual bool changes(std::vector<Change>& out) = 0;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // Opens path as mode says (see OpenMode): ENOENT when it is not there (a reading mode, or
  // a folder on the way), EACCES for a read-only file or folder in a writing mode.
  virtual Result<std::unique_ptr<File>> open(std::string_view path, OpenMode mode) = 0;
  // Creates a new file for writing, as open(path, kCreateExclusive) does (EEXIST for a name
  // taken in any spelling, also by a link), whose permission bits are permissions (the nine
  // rwx bits; a copy gets those of its original) rather than what the process's default
  // leaves. The file is never more open than that, not even for a moment. A file system
  // without permission bits keeps only the owner's write bit, as the read-only attribute.
  virtual Result<std::unique_ptr<File>> create_exclusive(std::string_view path,
                                                         uint32_t permissions) = 0;
  // Has the system put folder's entries on the disk itself (fsync of the folder), so that the
  // names created, renamed or removed in it survive a crash or a power loss from here on.
  // ENOENT for a missing folder; a file system that cannot flush a folder alone answers
  // Status() having done what it can.
  virtual Status sync_folder(std::string_view folder) = 0;
  // The access test for existence (mode 0).
  virtual bool exists(std::string_view path) = 0;
  // The access test for writing (mode 2): the file exists and is not read-only (its owner
  // write bit is set). Gives the same answer when the program runs as root.
  virtual bool writable(std::string_view path) = 0;
  // Modification time of a file or folder.
  virtual Result<FileTime> mtime(std::string_view path) = 0;
  // Both times of a file in one look. A disk that keeps no change time answers the
  // modification time for both.
  virtual Result<FileStamps> stamps(std::string_view path) {
    auto m = mtime(path);
    if (!m.ok()) return m.error();
    return FileStamps{*m, *m};
  }
  // Sets the modification time of a file or folder; never through a symbolic link (ELOOP).
  virtual Status set_mtime(std::string_view path, FileTime time) = 0;
  virtual Status remove(std::string_view path) = 0;
  // Renames from to to; fails with EEXIST rather than replace an existing to.
  virtual Status rename_noreplace(std::string_view from, std::string_view to) = 0;
  // Renames from to to, a name the caller knows to be new in every spelling but the three it
  // may have come to exist in meanwhile: as spelled, all lower case and all upper case (the
  // spellings other programs write). Only those are looked for, so a big folder costs a
  // lookup or two instead of one per spelling. EEXIST rather than replace; otherwise as
  // rename_noreplace, which is what a disk without a cheaper way does.
  virtual Status rename_noreplace_new_name(std::string_view from, std::string_view to) {
    return rename_noreplace(from, to);
  }
  // The step in which the file system holding folder keeps modification times, in
  // nanoseconds: 1 on the usual Linux file systems, 2 s on FAT, whose stored times are rounded
  // down to it. 1 when it cannot be told.
  virtual int64_t time_step_ns(std::string_view folder) {
    (void)folder;
    return 1;
  }
  // The hidden files of folder (regular files whose names begin with "."; no links), which no
  // search finds: the program's own working files. ENOENT for a missing folder; a disk
  // without hidden files answers an empty list.
  virtual Result<std::vector<std::string>> hidden_files(std::string_view folder) {
    (void)folder;
    return std::vector<std::string>{};
  }
  // Has the system put everything written to the file system that holds folder on the disk
  // itself (the files' data and the folders' entries), so it survives a crash or a power loss
  // from here on: one call for all the files a run wrote there. The error of a failed flush;
  // a disk that cannot flush answers Status() having done what it can.
  virtual Status sync_file_system(std::string_view folder) {
    (void)folder;
    return Status();
  }
  // Names the boot the system runs under: the same text until the system starts again, and a
  // new one whenever what was handed to the system but not yet flushed to the disk may have
  // been lost (a power loss, a crash of the system, a reset). A process killed alone loses
  // nothing it handed over, so under the same boot such data is still there. Empty when the
  // host cannot tell: then whatever a later step depends on is flushed on its own.
  virtual std::string boot_id() { return {}; }
  // Starts watching folder's names; nullptr when this disk cannot watch one, and the caller
  // looks at the folder itself instead.
  virtual std::unique_ptr<FolderWatch> watch(std::string_view folder) {
    (void)folder;
    return nullptr;
  }
  // Renames from over to, replacing it in one step (for saving a file whole).
  virtual Status rename_replace(std::string_view from, std::string_view to) = 0;
  // Starts a search for the ordinary files matching pattern, a folder path and a DOS wildcard
  // name ("C:\FIDO\NETMAIL\*.MSG"): regular files only, so folders, symbolic links (whatever
  // they point to), FIFOs, devices and hidden files (names beginning with ".") are not found.
  // A missing folder gives an error.
  virtual Result<std::unique_ptr<DirSearch>> find(std::string_view pattern) = 0;

  // The host's own name for what path names, for messages that tell the sysop where to look:
  // the entries that exist as they are spelled there, the rest as a new entry would be named.
  // The path itself on a disk that has no other name for it.
  virtual std::string host_name(std::string_view path) { return std::string(path); }
  // Whether this program may add entries to folder: it exists, is not read-only, and the host
  // lets this user write there (the run's own creates would fail otherwise).
  virtual bool can_write_in(std::string_view folder) { return writable(folder); }
};

// The first n bytes of the file at path, fewer when the file is shorter. Fails when the file
// cannot be opened or a read fails, so a reader never takes part of a file for the whole.
Result<std::string> read_prefix(Disk& disk, std::string_view path, size_t n);

// t rounded down to a multiple of step_ns nanoseconds since 1970, as a file system with
// coarse times stores it.
FileTime round_down_to_step(FileTime t, int64_t step_ns);

}  // namespace mailpal
