#include "platform/posix/posix_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/dos_path.h"
#include "platform/posix/case_walk.h"
#include "platform/posix/fd.h"
#include "platform/posix/posix_file.h"

namespace mailpal {

using namespace posix;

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
  return posix_file(
      fd, false,
      FileKnown{file_time(st), static_cast<int64_t>(st.st_size),
                static_cast<uint32_t>(st.st_mode & 0777),
                FileOwner{static_cast<int64_t>(st.st_uid), static_cast<int64_t>(st.st_gid)}});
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

Result<FileStamps> PosixDisk::stamps(std::string_view path) {
  struct stat st;
  if (!stat_path(path, st)) return last_error();
  return FileStamps{file_time(st), FileTime{static_cast<int64_t>(st.st_ctim.tv_sec),
                                            static_cast<int32_t>(st.st_ctim.tv_nsec)}};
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
    case 0x4d44:  // FAT (msdos, vfat): two seconds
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
bool PosixDisk::can_write_in(std::string_view folder) {
  struct stat st;
  if (!stat_path(folder, st) || !S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
    return false;
  }
  auto h = host_path(folder, false);
  return h.ok() && ::access(h->path.c_str(), W_OK | X_OK) == 0;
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
