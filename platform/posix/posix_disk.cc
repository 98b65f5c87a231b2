#include "platform/posix/posix_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#if __has_include(<sys/inotify.h>)
#include <sys/inotify.h>
#define MAILPAL_HAS_INOTIFY 1
#endif
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "common/ascii.h"
#include "platform/dos/dos_path.h"

namespace mailpal {
namespace {

Error last_error() { return error_from_errno(errno); }

// Names with up to this many letters are looked up spelling by spelling (at most 64 lookups).
constexpr size_t kMaxSpellingLetters = 6;

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out = folder;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

const char* or_dot(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// 0 when the entry exists (a symbolic link counts, whatever it points to), else the errno.
int entry_error(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

// The spelling under which folder holds name, FAT-style: exact, all lower case, all upper
// case, then the first entry in directory order equal without regard to case. The first three
// are single lookups, so the usual cases never read a big folder through.
// exact_missing says that the exact spelling was just looked up and not found.
Result<std::optional<std::string>> find_spelling(const std::string& folder,
                                                 const std::string& name,
                                                 bool exact_missing = false) {
  // Each spelling is looked up once ("42.MSG" is its own upper-case form).
  std::vector<std::string> tried;
  if (exact_missing) tried.push_back(name);
  auto look = [&](const std::string& candidate) -> int {
    if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) return ENOENT;
    tried.push_back(candidate);
    return entry_error(join(folder, candidate));
  };
  for (const std::string& candidate : {name, dos_lower(name), dos_upper(name)}) {
    int err = look(candidate);
    if (err == 0) return std::optional<std::string>(candidate);
    if (err != ENOENT) return error_from_errno(err);
  }
  // A name with few letters ("42.msg" has three) has few spellings: looking each one up costs
  // less than reading a folder of thousands of messages, which every new copy would otherwise
  // do. The spellings cover every name equal without regard to ASCII case, so the answer is
  // the same as the folder read's.
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    if (is_ascii_letter(name[i])) letters.push_back(i);
  }
  if (letters.size() <= kMaxSpellingLetters) {
    std::string candidate = dos_lower(name);
    for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
      for (size_t b = 0; b < letters.size(); ++b) {
        char c = name[letters[b]];
        candidate[letters[b]] = (mask & (1u << b)) ? ascii_upper(c) : ascii_lower(c);
      }
      int err = look(candidate);
      if (err == 0) return std::optional<std::string>(candidate);
      if (err != ENOENT) return error_from_errno(err);
    }
    return std::optional<std::string>();
  }
  DIR* dir = ::opendir(or_dot(folder));
  if (!dir) return last_error();
  std::optional<std::string> found;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    if (ascii_iequal(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  int err = found ? 0 : errno;
  ::closedir(dir);
  if (err != 0) return error_from_errno(err);
  return found;
}

// A folder whose owner write bit is clear takes no new entries, as on DOS, also for root.
bool folder_refuses(const std::string& folder) {
  struct stat st;
  return ::stat(or_dot(folder), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

FileTime file_time(const struct stat& st) {
  return FileTime{static_cast<int64_t>(st.st_mtim.tv_sec),
                  static_cast<int32_t>(st.st_mtim.tv_nsec)};
}

// Opens without blocking, so a FIFO or device in the folder cannot hang an unattended run at
// the open, then makes the descriptor blocking again for the reads and writes. O_NONBLOCK
// means nothing to a regular file, so only other kinds need it taken off. Anything opened for
// writing is opened without following a symbolic link in the last place (ELOOP), so a link
// planted under one of our names never makes us write, empty or create the file it names.
// Leaves the status of the open file in st; -1 with errno set on failure.
// A path relative to dir, a folder's descriptor, or to the current folder (AT_FDCWD).
int open_file(int dir, const std::string& path, int flags, struct stat& st, mode_t mode = 0) {
  if ((flags & O_ACCMODE) != O_RDONLY) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::openat(dir, path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fd;
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
    st = {};  // made by this open: a new, empty, regular file
    st.st_mode = S_IFREG;
    return fd;
  }
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
int open_file(const std::string& path, int flags, struct stat& st, mode_t mode = 0) {
  return open_file(AT_FDCWD, path, flags, st, mode);
}

// The error of a failed open_file: a link refused is said as such.
Error open_error() { return errno == ELOOP ? link_refused_error() : last_error(); }

mode_t create_mode(std::optional<uint32_t> permissions) {
  return permissions ? static_cast<mode_t>(*permissions & 0777) : 0666;
}

// The host path of a DOS path taken as spelled, without looking at any folder; empty for a
// path without components.
std::string spelled_path(const DosPath& dp, size_t parts) {
  if (parts == 0) return std::string();
  std::string out = dp.base;
  for (size_t i = 0; i < parts; ++i) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += dp.parts[i];
  }
  return out;
}
std::string spelled_path(const DosPath& dp) { return spelled_path(dp, dp.parts.size()); }

bool has_letters(std::string_view name) {
  return std::any_of(name.begin(), name.end(), is_ascii_letter);
}

// EINTR is not retried, here or in reads: the programs' signals are the ones that stop a run,
// and a write blocked on a pipe or FIFO nobody drains must give the run back to end it.
Status write_all(int fd, const char* buf, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, buf, n);
    if (w < 0) return last_error();
    if (w == 0) return error_from_errno(ENOSPC);
    buf += w;
    n -= static_cast<size_t>(w);
  }
  return Status();
}

// Reads go straight to the file; writes are gathered in a buffer, which write() flushes when
// full and close() flushes at the end, so an error shows at one or the other.
class PosixFile : public File {
 public:
  // What the open knows of the file without asking again: the status it took of a file opened
  // for reading, or what a create made.
  struct Known {
    std::optional<FileTime> time;  // until the first read or mtime()
    std::optional<int64_t> size;   // until the first read
    std::optional<uint32_t> permissions;
    std::optional<FileOwner> owner;
  };
  PosixFile(int fd, bool writing, Known known = {})
      : fd_(fd), writing_(writing), opened_time_(known.time), opened_size_(known.size),
        end_as_opened_(known.size), permissions_(known.permissions), owner_(known.owner) {
    // Not cleared: only what write() put there is ever written out.
    if (writing_) buf_.reset(new char[kWriteBuffer]);
  }
  ~PosixFile() override {
    if (fd_ >= 0) {
      flush();
      ::close(fd_);
    }
  }

  Result<size_t> read(char* buf, size_t n) override {
    if (fd_ < 0 || writing_) return error_from_errno(EBADF);
    opened_time_.reset();
    opened_size_.reset();
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::read(fd_, buf + got, n - got);
      if (r < 0) return last_error();
      if (r == 0) break;
      got += static_cast<size_t>(r);
      offset_ += r;
      // Read up to the size the open saw, the file has ended as far as a reader of it can
      // tell, without one more call to hear so: one that grew meanwhile shows in its status,
      // which a reader that cares looks at after the read.
      if (end_as_opened_ && offset_ >= *end_as_opened_) break;
    }
    return got;
  }

  Status write(const char* buf, size_t n) override {
    if (fd_ < 0 || !writing_) return error_from_errno(EBADF);
    if (failed_) return *failed_;
    if (used_ + n <= kWriteBuffer) {
      std::memcpy(buf_.get() + used_, buf, n);
      used_ += n;
      return Status();
    }
    Status s = flush();
    if (!s.ok()) return s;
    if (n >= kWriteBuffer) {
      s = write_all(fd_, buf, n);
      if (!s.ok()) failed_ = s.error();
      return s;
    }
    std::memcpy(buf_.get(), buf, n);
    used_ = n;
    return Status();
  }

  Result<int64_t> size() override {
    if (fd_ < 0) return error_from_errno(EBADF);
    if (opened_size_) return *opened_size_;
    if (writing_) flush();
    struct stat st;
    if (::fstat(fd_, &st) != 0) return last_error();
    return static_cast<int64_t>(st.st_size);
  }

  Result<FileTime> mtime() override {
    if (fd_ < 0) return error_from_errno(EBADF);
    if (opened_time_) {
      FileTime t = *opened_time_;
      opened_time_.reset();
      return t;
    }
    if (writing_) flush();
    struct stat st;
    if (::fstat(fd_, &st) != 0) return last_error();
    return file_time(st);
  }

  Result<FileOwner> owner() override {
    if (fd_ < 0) return error_from_errno(EBADF);
    if (!owner_) {
      struct stat st;
      if (::fstat(fd_, &st) != 0) return last_error();
      owner_ = FileOwner{static_cast<int64_t>(st.st_uid), static_cast<int64_t>(st.st_gid)};
    }
    return *owner_;
  }

  // A file that already has the owner asked for is left as it is: most copies are made by
  // the user and group that own their originals.
  Status set_owner(FileOwner owner) override {
    if (fd_ < 0) return error_from_errno(EBADF);
    if (owner_) {
      if (owner.user == owner_->user) owner.user = -1;
      if (owner.group == owner_->group) owner.group = -1;
    }
    if (owner.user < 0 && owner.group < 0) return Status();
    if (::fchown(fd_, owner.user < 0 ? static_cast<uid_t>(-1) : static_cast<uid_t>(owner.user),
                 owner.group < 0 ? static_cast<gid_t>(-1) : static_cast<gid_t>(owner.group)) != 0)
      return last_error();
    if (owner_) {
      if (owner.user >= 0) owner_->user = owner.user;
      if (owner.group >= 0) owner_->group = owner.group;
    }
    return Status();
  }

  Result<uint32_t> permissions() override {
    if (fd_ < 0) return error_from_errno(EBADF);
    if (!permissions_) {
      struct stat st;
      if (::fstat(fd_, &st) != 0) return last_error();
      permissions_ = static_cast<uint32_t>(st.st_mode & 0777);
    }
    return *permissions_;
  }

  Status sync() override {
    if (fd_ < 0) return error_from_errno(EBADF);
    if (writing_) {
      Status s = flush();
      if (!s.ok()) return s;
    }
    if (::fsync(fd_) != 0) return last_error();
    return Status();
  }

  // flock: the lock belongs to this open of the file, so a second open conflicts with it in
  // this process too, and the kernel drops it when the last descriptor goes, at any exit.
  Status try_lock() override {
    if (fd_ < 0) return error_from_errno(EBADF);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return last_error();
    return Status();
  }

  Status close() override {
    if (fd_ < 0) return error_from_errno(EBADF);
    Status s = writing_ ? flush() : Status();
    if (s.ok() && failed_) s = *failed_;
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (::close(fd_) != 0 && errno != EINTR && s.ok()) s = last_error();
    fd_ = -1;
    return s;
  }

  Status flush() override {
    if (failed_) return *failed_;
    if (used_ == 0) return Status();
    Status s = write_all(fd_, buf_.get(), used_);
    used_ = 0;
    if (!s.ok()) failed_ = s.error();
    return s;
  }

 private:
  int fd_;
  bool writing_;
  // Large enough that most messages go out in one write; only files opened for writing
  // have it.
  static constexpr size_t kWriteBuffer = 64 * 1024;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  std::optional<Error> failed_;  // once a write failed, the file fails from then on
  // The time in the status the open took, which answers the first mtime() when it comes
  // before any read: the time of the file as opened, which is what that call asks. Every
  // other call looks afresh, so a change made while the file is open shows.
  std::optional<FileTime> opened_time_;
  // The size in the same status, for a size() before any read: the two describe one file.
  std::optional<int64_t> opened_size_;
  std::optional<int64_t> end_as_opened_;  // the size as opened, for the reads
  int64_t offset_ = 0;                    // how far the reads have come
  std::optional<uint32_t> permissions_;
  std::optional<FileOwner> owner_;  // as opened or made; a file's owner changes only by us
};

// Streams the folder: one entry at a time, never the whole listing.
class PosixSearch : public DirSearch {
 public:
  PosixSearch(DIR* dir, std::string pattern) : dir_(dir), pattern_(std::move(pattern)) {}
  ~PosixSearch() override { ::closedir(dir_); }

  bool next(std::string& name) override {
    while (dirent* e = ::readdir(dir_)) {
      if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
      if (!dos_wildcard_match(pattern_, e->d_name)) continue;
      if (!is_ordinary_file(*e)) continue;
      name = e->d_name;
      return true;
    }
    return false;
  }

 private:
  // A regular file itself: a link is passed over like a folder, whatever it points to, so a
  // search never leads out of its folder.
  bool is_ordinary_file(const dirent& e) const {
    if (e.d_type != DT_UNKNOWN) return e.d_type == DT_REG;
    struct stat st;  // the file system does not say
    return ::fstatat(::dirfd(dir_), e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode);
  }

  DIR* dir_;
  std::string pattern_;
};

}  // namespace

Result<PosixDisk::HostPath> PosixDisk::host_path(std::string_view dos_path,
                                               bool last_may_be_missing) const {
  return host_path(parse_dos_path(dos_path, env_), last_may_be_missing);
}

Result<PosixDisk::HostPath> PosixDisk::host_path(const DosPath& dp, bool last_may_be_missing) const {
  if (dp.base.empty() && dp.parts.empty()) return error_from_errno(ENOENT);
  HostPath out;
  std::string cur = dp.base;
  std::string folder = join(cur, "..");
  size_t first = 0;
  bool last_missing = false;  // the last component as spelled, looked up in its folder
  // Where the path exists as spelled, the walk below would take the exact spelling at every
  // step: one look stands for all of them. A folder that exists as spelled likewise leaves
  // only the last component to look for.
  if (dp.parts.size() >= 2 && dp.parts.back() != "." && dp.parts.back() != "..") {
    std::string exact = cur;
    for (size_t i = 0; i + 1 < dp.parts.size(); ++i) exact = join(exact, dp.parts[i]);
    std::string whole = join(exact, dp.parts.back());
    int whole_error = entry_error(whole);
    if (whole_error == 0) {
      out.path = whole;
      out.folder = exact;
      out.exists = true;
      return out;
    }
    if (entry_error(exact) == 0) {
      cur = exact;
      first = dp.parts.size() - 1;
      last_missing = whole_error == ENOENT;
    }
  }
  for (size_t i = first; i < dp.parts.size(); ++i) {
    const std::string& part = dp.parts[i];
    folder = cur;
    if (part == "." || part == "..") {
      cur = join(cur, part);
      continue;
    }
    auto spelling = find_spelling(cur, part, last_missing && i + 1 == dp.parts.size());
    if (!spelling.ok()) return spelling.error();
    if (*spelling) {
      cur = join(cur, **spelling);
      continue;
    }
    if (i + 1 < dp.parts.size() || !last_may_be_missing) return error_from_errno(ENOENT);
    out.path = join(cur, dos_lower(part));
    out.folder = cur;
    out.exists = false;
    return out;
  }
  out.path = cur.empty() ? "." : cur;
  out.folder = folder;
  out.exists = true;
  return out;
}

namespace {

// The owner the kernel gives a file this process creates in folder: the process's user, and
// the folder's group in a set-group-ID folder. Elsewhere the group is the process's, or the
// folder's where the file system is mounted to give every new file its folder's group; only
// when the two are the same is the answer certain. Nothing when it is not.
std::optional<FileOwner> new_file_owner(const struct stat& folder, const PosixDisk::Creator& c) {
  if (folder.st_mode & S_ISGID) return FileOwner{c.user, static_cast<int64_t>(folder.st_gid)};
  if (static_cast<int64_t>(folder.st_gid) == c.group) return FileOwner{c.user, c.group};
  return std::nullopt;
}

// The folder of a host path, by its text.
std::string folder_of(const std::string& path) {
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

// Whether a file made in the folder at folder_path, whose status is given, takes its bits from
// the folder's default ACL instead of the umask; where it cannot be asked, the answer is yes.
bool takes_bits_from_acl(const std::string& folder_path, const struct stat& folder,
                         PosixDisk::Creator& c) {
#ifdef __linux__
  const auto device = static_cast<uint64_t>(folder.st_dev);
  const auto inode = static_cast<uint64_t>(folder.st_ino);
  if (c.folder_acl && c.folder_acl->device == device && c.folder_acl->inode == inode) {
    return c.folder_acl->acl;
  }
  ssize_t size = ::getxattr(folder_path.c_str(), "system.posix_acl_default", nullptr, 0);
  bool acl = size >= 0 || (errno != ENODATA && errno != ENOTSUP);
  c.folder_acl = PosixDisk::Creator::FolderAcl{device, inode, acl};
  return acl;
#else
  (void)folder_path;
  (void)folder;
  (void)c;
  return true;
#endif
}

// Creates path (O_EXCL) for writing in a folder whose status is given. The new file gets
// exactly the permission bits asked for: the create took them less the process's umask, and
// bits the umask took off are given back (never more than asked, so the file is at no moment
// more open than that); where the umask takes none off, the create's own bits are right,
// unless a default ACL of the folder gave them instead. A file system that keeps no bits
// refuses the change, which leaves what it has. path is relative to dir (AT_FDCWD for a whole
// path); folder_path names the same folder as dir, for the ACL, asked of it by path (nullptr:
// the folder of path). -1 with errno set on failure.
int create_file(int dir, const std::string& path, const std::string* folder_path, int flags,
                std::optional<uint32_t> permissions, const struct stat* folder,
                PosixDisk::Creator& c, PosixFile::Known& known) {
  struct stat st;
  int fd = open_file(dir, path, flags | O_CREAT | O_EXCL, st, create_mode(permissions));
  if (fd < 0) return fd;
  if (folder) known.owner = new_file_owner(*folder, c);
  if (permissions) {
    mode_t bits = static_cast<mode_t>(*permissions & 0777);
    if ((bits & c.umask) != 0 || !folder ||
        takes_bits_from_acl(folder_path ? *folder_path : folder_of(path), *folder, c)) {
      ::fchmod(fd, bits);
    }
    known.permissions = bits;
  }
  return fd;
}

bool names_an_entry(const DosPath& dp) {
  return !dp.parts.empty() && dp.parts.back() != "." && dp.parts.back() != "..";
}

// The folder of a path whose last component has no letters, when that folder is there as
// spelled: the entry is then named by the path as spelled, and the folder's status (left in
// st) answers the questions asked of the folder. Nothing otherwise.
std::optional<std::string> letterless_entry_folder(const DosPath& dp, struct stat& st) {
  if (!names_an_entry(dp) || has_letters(dp.parts.back())) return std::nullopt;
  std::string folder = dp.parts.size() == 1 ? dp.base : spelled_path(dp, dp.parts.size() - 1);
  if (::stat(or_dot(folder), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return folder;
}

// Creates name (relative to dir) for writing in the folder whose status is given, unless the
// folder refuses new entries; folder_path as for create_file.
Result<std::unique_ptr<File>> create_in_folder(int dir, const std::string& name,
                                               const std::string* folder_path,
                                               const struct stat& folder,
                                               std::optional<uint32_t> permissions,
                                               PosixDisk::Creator& creator) {
  // A folder whose owner write bit is clear takes no new entries, as on DOS.
  if ((folder.st_mode & S_IWUSR) == 0) return error_from_errno(EACCES);
  PosixFile::Known known;
  int fd = create_file(dir, name, folder_path, O_WRONLY, permissions, &folder, creator, known);
  if (fd < 0) return open_error();
  return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, true, known));
}

// A name without letters has no other spelling, so in a folder that is there as spelled the
// kernel's exclusive create answers for the name outright, where the walk would look the name
// up first. Nothing when the path is not of that kind and the walk must decide.
std::optional<Result<std::unique_ptr<File>>> create_letterless(
    const DosPath& dp, std::optional<uint32_t> permissions, PosixDisk::Creator& creator) {
  struct stat fst;
  if (!letterless_entry_folder(dp, fst)) return std::nullopt;
  return create_in_folder(AT_FDCWD, spelled_path(dp), nullptr, fst, permissions, creator);
}

// An existing file opened for writing, emptied for kCreateTruncate once it is known not to be
// read-only (so a read-only file is never cut). -1 with errno set on failure.
int open_existing_for_writing(const std::string& path, int flags, OpenMode mode) {
  struct stat st;
  int fd = open_file(path, flags, st);
  if (fd < 0) return -1;
  int err = 0;
  if ((st.st_mode & S_IWUSR) == 0) {
    err = EACCES;
  } else if (mode == OpenMode::kCreateTruncate && S_ISREG(st.st_mode) &&
             ::ftruncate(fd, 0) != 0) {
    err = errno;
  }
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Opens for writing what the walk found, or makes it. An existing file is opened without
// O_TRUNC; a new one is created with O_EXCL, so a file that appears meanwhile is never taken
// for new. Two rounds cover one such change between the lookup and the open.
Result<std::unique_ptr<File>> open_for_writing(PosixDisk::HostPath h, OpenMode mode,
                                               std::optional<uint32_t> permissions,
                                               PosixDisk::Creator& creator) {
  int flags = O_WRONLY | (mode == OpenMode::kAppend ? O_APPEND : 0);
  for (int round = 0; round < 2; ++round) {
    if (h.exists) {
      if (mode == OpenMode::kCreateExclusive) return error_from_errno(EEXIST);
      int fd = open_existing_for_writing(h.path, flags, mode);
      if (fd >= 0) return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, true));
      if (errno == ENOENT && round == 0) {
        h.exists = false;
        continue;
      }
      return open_error();
    }
    // A folder whose owner write bit is clear takes no new entries, as on DOS.
    struct stat fst;
    bool folder_known = ::stat(or_dot(h.folder), &fst) == 0;
    if (folder_known && (fst.st_mode & S_IWUSR) == 0) return error_from_errno(EACCES);
    PosixFile::Known known;
    int fd = create_file(AT_FDCWD, h.path, nullptr, flags, permissions,
                         folder_known ? &fst : nullptr, creator, known);
    if (fd >= 0) return std::unique_ptr<File>(std::make_unique<PosixFile>(fd, true, known));
    if (errno == EEXIST && mode != OpenMode::kCreateExclusive && round == 0) {
      h.exists = true;
      continue;
    }
    return open_error();
  }
  return error_from_errno(EAGAIN);
}

// A path taken at its last separator: the folder's part (with that separator) and the name.
// false when there is no separator or the name is not one of an entry.
bool split_entry(std::string_view path, std::string_view& folder, std::string_view& name) {
  path = path.substr(0, path.find('\0'));
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return false;
  folder = path.substr(0, cut + 1);
  name = path.substr(cut + 1);
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

// A run looks at thousands of files in one folder: the folder's part of their paths is taken
// apart once, and each file's host path as spelled is that folder's and its name. Any other
// path is taken apart whole. The same answer as spelled_path(parse_dos_path(path)).
std::string PosixDisk::spelled_host_path(std::string_view path) const {
  std::string_view folder, name;
  if (split_entry(path, folder, name)) {
    const std::string& host = spelled_folder(folder).host;
    if (!host.empty()) {
      std::string out;
      out.reserve(host.size() + 1 + name.size());
      out = host;
      if (out.back() != '/') out += '/';
      out += name;
      return out;
    }
  }
  return spelled_path(parse_dos_path(path, env_));
}

PosixDisk::FolderFd& PosixDisk::FolderFd::operator=(FolderFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

PosixDisk::FolderFd::~FolderFd() {
  if (fd_ >= 0) ::close(fd_);
}

// The folder's descriptor follows links in the folder's own path, as its whole path would.
// It pins the folder this disk found: a folder put in its place at that path later (or a link
// swapped for one of the path's components) is not followed, where whole paths would follow
// it. Nothing but a descriptor for the folder's entries; where the folder as spelled does not
// open, its entries are named by whole paths, as they are for every other folder.
const PosixDisk::SpelledFolder& PosixDisk::spelled_folder(std::string_view dos_folder) const {
  if (!spelled_folder_ || spelled_folder_->dos != dos_folder) {
    spelled_folder_.reset();  // the folder before is closed first
    std::string host = spelled_path(parse_dos_path(dos_folder, env_));
    int fd = -1;
    if (!host.empty()) {
#ifdef O_PATH
      constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
      constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
      do {
        fd = ::open(host.c_str(), kFlags);
      } while (fd < 0 && errno == EINTR);
    }
    spelled_folder_ = SpelledFolder{std::string(dos_folder), std::move(host), FolderFd(fd)};
  }
  return *spelled_folder_;
}

const PosixDisk::SpelledFolder* PosixDisk::open_folder_of(std::string_view path,
                                                        std::string_view& name,
                                                        bool make_entry) const {
  std::string_view folder;
  if (!split_entry(path, folder, name)) return nullptr;
  const SpelledFolder* f = nullptr;
  if (make_entry) {
    f = &spelled_folder(folder);
  } else if (spelled_folder_ && spelled_folder_->dos == folder) {
    f = &*spelled_folder_;
  }
  return f && f->fd.get() >= 0 ? f : nullptr;
}

struct PosixDisk::Spelled {
  int dir = AT_FDCWD;  // the folder name is in; AT_FDCWD for a whole path
  std::string name;    // empty for a path without components
};

PosixDisk::Spelled PosixDisk::spelled_entry(std::string_view path) const {
  std::string_view name;
  if (const SpelledFolder* f = open_folder_of(path, name, true)) {
    return Spelled{f->fd.get(), std::string(name)};
  }
  return Spelled{AT_FDCWD, spelled_host_path(path)};
}

// The path as spelled first: what opens so is the file the walk would find. What kind of file
// it is, is judged on the open file, so nothing put in its place after a look at the name
// (a FIFO whose read would block) is ever read.
Result<std::unique_ptr<File>> PosixDisk::open_for_reading(std::string_view path,
                                                         bool no_link) const {
  const int flags = O_RDONLY | (no_link ? O_NOFOLLOW : 0);
  struct stat st;
  Spelled spelled = spelled_entry(path);
  int fd = spelled.name.empty() ? -1 : open_file(spelled.dir, spelled.name, flags, st);
  if (fd < 0) {
    auto h = host_path(parse_dos_path(path, env_), false);
    if (!h.ok()) return h.error();
    fd = open_file(h->path, flags, st);
    if (fd < 0) return open_error();
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? error_from_errno(EISDIR) : not_regular_error();
  }
  return std::unique_ptr<File>(std::make_unique<PosixFile>(
      fd, false,
      PosixFile::Known{file_time(st), static_cast<int64_t>(st.st_size),
                      static_cast<uint32_t>(st.st_mode & 0777),
                      FileOwner{static_cast<int64_t>(st.st_uid), static_cast<int64_t>(st.st_gid)}}));
}

PosixDisk::Creator& PosixDisk::creator() {
  if (!creator_) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    creator_ = Creator{static_cast<uint32_t>(mask), static_cast<int64_t>(::geteuid()),
                       static_cast<int64_t>(::getegid()), std::nullopt};
  }
  return *creator_;
}

Result<std::unique_ptr<File>> PosixDisk::open_new(std::string_view path, OpenMode mode,
                                                 std::optional<uint32_t> permissions) {
  if (mode == OpenMode::kCreateExclusive) {
    std::string_view name;
    const SpelledFolder* folder = open_folder_of(path, name, false);
    if (folder && !has_letters(name)) return create_in(*folder, std::string(name), permissions);
  }
  DosPath dp = parse_dos_path(path, env_);
  if (mode == OpenMode::kCreateExclusive) {
    if (auto made = create_letterless(dp, permissions, creator())) return std::move(*made);
  }
  auto h = host_path(dp, true);
  if (!h.ok()) return h.error();
  return open_for_writing(std::move(*h), mode, permissions, creator());
}

// As create_letterless, in the open folder: the name has no other spelling, and the folder's
// status comes from its descriptor.
Result<std::unique_ptr<File>> PosixDisk::create_in(const SpelledFolder& folder,
                                                  const std::string& name,
                                                  std::optional<uint32_t> permissions) {
  struct stat fst;
  if (::fstat(folder.fd.get(), &fst) != 0) return last_error();
  return create_in_folder(folder.fd.get(), name, &folder.host, fst, permissions, creator());
}

Result<std::unique_ptr<File>> PosixDisk::open(std::string_view path, OpenMode mode) {
  if (mode == OpenMode::kRead || mode == OpenMode::kReadNoLink) {
    return open_for_reading(path, mode == OpenMode::kReadNoLink);
  }
  return open_new(path, mode, std::nullopt);
}

Result<std::unique_ptr<File>> PosixDisk::create_exclusive(std::string_view path,
                                                         uint32_t permissions) {
  return open_new(path, OpenMode::kCreateExclusive, permissions);
}

// The status of what path names: the path as spelled first (what is found so is the entry
// the walk would find), then the walk. false with errno set when neither finds it.
bool PosixDisk::stat_path(std::string_view path, struct stat& st) const {
  Spelled spelled = spelled_entry(path);
  if (!spelled.name.empty() && ::fstatat(spelled.dir, spelled.name.c_str(), &st, 0) == 0) {
    return true;
  }
  auto h = host_path(parse_dos_path(path, env_), false);
  if (!h.ok()) {
    errno = h.error().code;
    return false;
  }
  return ::stat(h->path.c_str(), &st) == 0;
}

bool PosixDisk::exists(std::string_view path) {
  struct stat st;
  return stat_path(path, st);
}

bool PosixDisk::writable(std::string_view path) {
  struct stat st;
  return stat_path(path, st) && (st.st_mode & S_IWUSR) != 0;
}

Result<FileTime> PosixDisk::mtime(std::string_view path) {
  struct stat st;
  if (!stat_path(path, st)) return last_error();
  return file_time(st);
}

Status PosixDisk::set_mtime(std::string_view path, FileTime time) {
  auto h = host_path(path, false);
  if (!h.ok()) return h.error();
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.sec);
  times[1].tv_nsec = time.nsec;
  // The entry's own time: never the time of what a link points to.
  struct stat st;
  if (::lstat(h->path.c_str(), &st) != 0) return last_error();
  if (S_ISLNK(st.st_mode)) return link_refused_error();
  if (::utimensat(AT_FDCWD, h->path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    return last_error();
  }
  return Status();
}

Status PosixDisk::sync_folder(std::string_view folder) {
  auto h = host_path(folder, false);
  if (!h.ok()) return h.error();
  int fd = ::open(h->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // Some file systems flush no folder alone (EINVAL); their entries go with the files' data.
  if (err != 0 && err != EINVAL) return error_from_errno(err);
  return Status();
}

int64_t PosixDisk::time_step_ns(std::string_view folder) {
  auto h = host_path(folder, false);
  struct statfs fs;
  if (!h.ok() || ::statfs(h->path.empty() ? "." : h->path.c_str(), &fs) != 0) return 1;
  // Known coarse stamps; every other file system is taken at its nanoseconds.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44:      // FAT (msdos, vfat): two seconds
      return 2000000000;
    case 0x2011BAB0:  // exFAT: ten milliseconds
      return 10000000;
    case 0x5346544e:  // NTFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
      return 100;
    default:
      return 1;
  }
}

Status PosixDisk::remove(std::string_view path) {
  auto h = host_path(path, false);
  if (!h.ok()) return h.error();
  struct stat st;
  if (::lstat(h->path.c_str(), &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return error_from_errno(EISDIR);
  // DOS does not delete a read-only file, nor anything in a read-only folder.
  if ((S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) || folder_refuses(h->folder)) {
    return error_from_errno(EACCES);
  }
  if (::unlink(h->path.c_str()) != 0) return last_error();
  return Status();
}

namespace {

// Both names relative to dir (AT_FDCWD: whole paths).
Status rename_by_link_at(int dir, const std::string& from, const std::string& to) {
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return last_error();
  if (::unlinkat(dir, from.c_str(), 0) != 0) {
    Error e = last_error();
    ::unlinkat(dir, to.c_str(), 0);  // back to the one name it had
    return e;
  }
  return Status();
}

// The status of the entry name in dir, a link's own: 0, or the errno.
int entry_error_at(int dir, const std::string& name) {
  struct stat st;
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// The spellings of a new name the kernel's no-replace rename to its lower-case form does not
// guard: as given and upper case, each once.
std::vector<std::string> other_spellings(const std::string& name, const std::string& lower) {
  std::vector<std::string> spellings;
  for (std::string spelling : {name, dos_upper(name)}) {
    if (spelling == lower || (!spellings.empty() && spellings[0] == spelling)) continue;
    spellings.push_back(std::move(spelling));
  }
  return spellings;
}

// Renames from to the lower-case form of name in folder, never over an entry that has name in
// another spelling looked for (the kernel's no-replace guards the lower case itself), and not
// in a folder that refuses new entries. Names are relative to dir; folder is their folder's
// path, or empty where dir is that folder.
Status rename_to_new_name(int dir, const std::string& folder, const std::string& from,
                          const std::string& name, bool refuses) {
  std::string lower = dos_lower(name);
  for (const std::string& spelling : other_spellings(name, lower)) {
    int err = entry_error_at(dir, join(folder, spelling));
    if (err == 0) return error_from_errno(EEXIST);
    if (err != ENOENT) return error_from_errno(err);
  }
  if (refuses) return error_from_errno(EACCES);
  std::string target = join(folder, lower);
  if (::renameat2(dir, from.c_str(), dir, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Status();
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
  return rename_by_link_at(dir, from, target);
}

}  // namespace

Status rename_by_link(const std::string& from, const std::string& to) {
  return rename_by_link_at(AT_FDCWD, from, to);
}

Status PosixDisk::rename_noreplace(std::string_view from, std::string_view to) {
  auto src = host_path(from, false);
  if (!src.ok()) return src.error();
  auto dst = host_path(to, true);
  if (!dst.ok()) return dst.error();
  // An entry of that name in another case counts as taken, as on FAT.
  if (dst->exists) return error_from_errno(EEXIST);
  if (folder_refuses(src->folder) || (dst->folder != src->folder && folder_refuses(dst->folder))) {
    return error_from_errno(EACCES);
  }
  if (::renameat2(AT_FDCWD, src->path.c_str(), AT_FDCWD, dst->path.c_str(), RENAME_NOREPLACE) ==
      0) {
    return Status();
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
  return rename_by_link(src->path, dst->path);
}

// Within one folder only; a rename to another folder is the general one. The new entry gets
// the lower-case name, as host_path gives a new name, and the kernel's no-replace rename
// guards that spelling itself, so only the others asked for (as given, upper case) are
// looked up first. A source without letters in its name (the copy's temporary name) is not
// looked up either: the rename itself tells when it is missing (ENOENT, after the other
// answers), and the one look at its folder says whether the folder takes new entries.
Status PosixDisk::rename_noreplace_new_name(std::string_view from, std::string_view to) {
  std::string_view from_name, to_folder, to_name;
  if (const SpelledFolder* folder = open_folder_of(from, from_name, false)) {
    if (!has_letters(from_name) && split_entry(to, to_folder, to_name) &&
        to_folder == folder->dos) {
      return rename_new_name_in(*folder, std::string(from_name), to_name);
    }
  }
  DosPath src_dp = parse_dos_path(from, env_);
  DosPath dst_dp = parse_dos_path(to, env_);
  if (!names_an_entry(src_dp) || !names_an_entry(dst_dp) || src_dp.base != dst_dp.base ||
      !std::equal(src_dp.parts.begin(), src_dp.parts.end() - 1, dst_dp.parts.begin(),
                  dst_dp.parts.end() - 1)) {
    return rename_noreplace(from, to);
  }
  std::string src_path, src_folder;
  struct stat fst;
  bool refuses = false;
  if (auto folder = letterless_entry_folder(src_dp, fst)) {
    src_folder = std::move(*folder);
    src_path = join(src_folder, src_dp.parts.back());
    refuses = (fst.st_mode & S_IWUSR) == 0;
  } else {
    auto src = host_path(src_dp, false);
    if (!src.ok()) return src.error();
    src_path = std::move(src->path);
    src_folder = std::move(src->folder);
    refuses = folder_refuses(src_folder);
  }
  return rename_to_new_name(AT_FDCWD, src_folder, src_path, dst_dp.parts.back(), refuses);
}

// As above for a source without letters in the open folder: every name relative to it.
Status PosixDisk::rename_new_name_in(const SpelledFolder& folder, const std::string& from,
                                    std::string_view to) {
  struct stat fst;
  if (::fstat(folder.fd.get(), &fst) != 0) return last_error();
  return rename_to_new_name(folder.fd.get(), "", from, std::string(to),
                            (fst.st_mode & S_IWUSR) == 0);
}

Status PosixDisk::rename_replace(std::string_view from, std::string_view to) {
  auto src = host_path(from, false);
  if (!src.ok()) return src.error();
  auto dst = host_path(to, true);
  if (!dst.ok()) return dst.error();
  if (folder_refuses(src->folder) || folder_refuses(dst->folder)) {
    return error_from_errno(EACCES);
  }
  struct stat st;
  if (dst->exists && ::stat(dst->path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & S_IWUSR) == 0) {
    return error_from_errno(EACCES);  // a read-only file is not overwritten
  }
  if (::rename(src->path.c_str(), dst->path.c_str()) != 0) return last_error();
  return Status();
}

Result<std::unique_ptr<DirSearch>> PosixDisk::find(std::string_view pattern) {
  DosPattern p = split_dos_pattern(pattern);
  auto h = host_path(p.folder.empty() ? std::string_view(".") : std::string_view(p.folder), false);
  if (!h.ok()) return h.error();
  DIR* dir = ::opendir(h->path.c_str());
  if (!dir) return last_error();
  return std::unique_ptr<DirSearch>(std::make_unique<PosixSearch>(dir, p.name));
}

bool watch_sees_every_change(unsigned long file_system_type) {
  // inotify hears only of the changes made through this kernel. A share or a cluster file
  // system is also written by other machines (a DOS mailer on the LAN), and a FUSE file system
  // by whatever serves it; there the folder is looked at instead.
  switch (file_system_type) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x564C:      // NCP
    case 0x01021997:  // 9p
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x73757245:  // Coda
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
    case 0x65735546:  // FUSE
      return false;
    default:
      return true;
  }
}

#ifdef MAILPAL_HAS_INOTIFY
namespace {

// The kernel queues an event for each name created, removed or moved in the folder; reading
// the queue costs one call whatever the size of the folder.
class InotifyWatch : public FolderWatch {
 public:
  explicit InotifyWatch(int fd) : fd_(fd) {}
  ~InotifyWatch() override { ::close(fd_); }

  // A read hands over as many queued events as fit; one that leaves room for the largest
  // event emptied the queue, so a second read is needed only after a full one.
  bool changes(std::vector<Change>& out) override {
    bool complete = true;
    alignas(struct inotify_event) char buf[16384];
    constexpr ssize_t kLargestEvent = sizeof(struct inotify_event) + NAME_MAX + 1;
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return complete && (n == 0 || errno == EAGAIN);
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<struct inotify_event*>(p);
        // Lost events, or the folder itself gone or moved: its path may now name another.
        if (ev->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_MOVE_SELF)) complete = false;
        if (ev->len > 0 && (ev->mask & (IN_CREATE | IN_MOVED_TO))) {
          out.push_back(Change{ev->name, true});
        } else if (ev->len > 0 && (ev->mask & (IN_DELETE | IN_MOVED_FROM))) {
          out.push_back(Change{ev->name, false});
        }
        p += sizeof(struct inotify_event) + ev->len;
      }
      if (n <= static_cast<ssize_t>(sizeof buf) - kLargestEvent) return complete;
    }
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<FolderWatch> PosixDisk::watch(std::string_view folder) {
  auto h = host_path(folder, false);
  if (!h.ok()) return nullptr;
  struct statfs fs;
  if (::statfs(h->path.empty() ? "." : h->path.c_str(), &fs) != 0 ||
      !watch_sees_every_change(static_cast<unsigned long>(fs.f_type))) {
    return nullptr;
  }
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::inotify_add_watch(fd, h->path.c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_MOVE_SELF |
                              IN_ONLYDIR) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(fd);
}
#else
std::unique_ptr<FolderWatch> PosixDisk::watch(std::string_view) { return nullptr; }
#endif

}  // namespace mailpal

namespace mailpal {

std::string PosixDisk::host_name(std::string_view path) {
  DosPath dp = parse_dos_path(path, env_);
  std::string cur = dp.base;
  if (cur.empty()) {
    std::vector<char> buf(4096);
    cur = ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string(".");
  }
  bool missing = false;
  for (const std::string& part : dp.parts) {
    if (!missing && (part == "." || part == "..")) {
      cur = join(cur, part);
      continue;
    }
    if (!missing) {
      auto spelling = find_spelling(cur, part);
      if (spelling.ok() && *spelling) {
        cur = join(cur, **spelling);
        continue;
      }
      missing = true;
    }
    cur = join(cur, dos_lower(part));
  }
  return cur;
}

bool PosixDisk::can_write_in(std::string_view folder) {
  struct stat st;
  if (!stat_path(folder, st) || !S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    return false;
  }
  auto h = host_path(folder, false);
  return h.ok() && ::access(h->path.c_str(), W_OK | X_OK) == 0;
}

Result<std::vector<std::string>> PosixDisk::hidden_files(std::string_view folder) {
  auto h = host_path(folder, false);
  if (!h.ok()) return h.error();
  DIR* dir = ::opendir(h->path.c_str());
  if (!dir) return last_error();
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.' || std::strcmp(e->d_name, ".") == 0 ||
        std::strcmp(e->d_name, "..") == 0)
      continue;
    struct stat st;
    if (e->d_type == DT_REG ||
        (e->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode)))
      names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  return names;
}

Status PosixDisk::sync_file_system(std::string_view folder) {
  auto h = host_path(folder, false);
  if (!h.ok()) return h.error();
#ifdef __linux__
  int fd = ::open(h->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  int rc = ::syncfs(fd);
  Error error = last_error();
  ::close(fd);
  if (rc != 0) return error;
#else
  ::sync();
#endif
  return Status();
}

std::string PosixDisk::boot_id() {
  if (boot_id_) return *boot_id_;
  std::string id;
#ifdef __linux__
  // A uuid and its line end; a text that fills the buffer is not one.
  char buf[64];
  int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  ssize_t got = fd < 0 ? -1 : ::read(fd, buf, sizeof buf);
  if (fd >= 0) ::close(fd);
  if (got > 0 && static_cast<size_t>(got) < sizeof buf) id.assign(buf, static_cast<size_t>(got));
  while (!id.empty() && id.back() == '\n') id.pop_back();
  // One word of visible characters, as the kernel writes it; anything else tells nothing.
  if (std::any_of(id.begin(), id.end(), [](char c) { return c <= ' ' || c > '~'; })) id.clear();
#endif
  boot_id_ = id;
  return id;
}

}  // namespace mailpal
