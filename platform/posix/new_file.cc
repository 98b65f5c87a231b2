#include "platform/posix/new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>

#include "platform/posix/case_walk.h"
#include "platform/posix/fd.h"
#include "platform/posix/posix_file.h"

namespace mailpal {
namespace posix {
namespace {

mode_t create_mode(std::optional<uint32_t> permissions) {
  return permissions ? static_cast<mode_t>(*permissions & 0777) : 0666;
}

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
                PosixDisk::Creator& c, FileKnown& known) {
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

}  // namespace

// Creates name (relative to dir) for writing in the folder whose status is given, unless the
// folder refuses new entries; folder_path as for create_file.
Result<std::unique_ptr<File>> create_in_folder(int dir, const std::string& name,
                                               const std::string* folder_path,
                                               const struct stat& folder,
                                               std::optional<uint32_t> permissions,
                                               PosixDisk::Creator& creator) {
  // A folder whose owner write bit is clear takes no new entries, as on DOS.
  if ((folder.st_mode & S_IWUSR) == 0) return error_from_errno(EACCES);
  FileKnown known;
  int fd = create_file(dir, name, folder_path, O_WRONLY, permissions, &folder, creator, known);
  if (fd < 0) return open_error();
  return posix_file(fd, true, known);
}

// A name without letters has no other spelling, so in a folder that is there as spelled the
// kernel's exclusive create answers for the name outright, where the walk would look the name
// up first. Nothing when the path is not of that kind and the walk must decide.
std::optional<Result<std::unique_ptr<File>>> create_letterless(const DosPath& dp,
                                                               std::optional<uint32_t> permissions,
                                                               PosixDisk::Creator& creator) {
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
  } else if (mode == OpenMode::kCreateTruncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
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
      if (fd >= 0) return posix_file(fd, true);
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
    FileKnown known;
    int fd = create_file(AT_FDCWD, h.path, nullptr, flags, permissions,
                         folder_known ? &fst : nullptr, creator, known);
    if (fd >= 0) return posix_file(fd, true, known);
    if (errno == EEXIST && mode != OpenMode::kCreateExclusive && round == 0) {
      h.exists = true;
      continue;
    }
    return open_error();
  }
  return error_from_errno(EAGAIN);
}

}  // namespace posix

using namespace posix;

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

}  // namespace mailpal
