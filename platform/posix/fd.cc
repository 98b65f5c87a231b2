#include "platform/posix/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mailpal::posix {

Error last_error() { return error_from_errno(errno); }

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out = folder;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

const char* or_dot(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

int entry_error(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

int entry_error_at(int dir, const std::string& name) {
  struct stat st;
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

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
int open_file(int dir, const std::string& path, int flags, struct stat& st, mode_t mode) {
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
int open_file(const std::string& path, int flags, struct stat& st, mode_t mode) {
  return open_file(AT_FDCWD, path, flags, st, mode);
}

Error open_error() { return errno == ELOOP ? link_refused_error() : last_error(); }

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

}  // namespace mailpal::posix
