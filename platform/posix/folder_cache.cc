// The open folder: the DOS folder of the last path taken apart, its host path as spelled, and
// its descriptor, which names the entries of a run's folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/case_walk.h"
#include "platform/posix/posix_disk.h"

namespace mailpal {

using namespace posix;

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

PosixDisk::Spelled PosixDisk::spelled_entry(std::string_view path) const {
  std::string_view name;
  if (const SpelledFolder* f = open_folder_of(path, name, true)) {
    return Spelled{f->fd.get(), std::string(name)};
  }
  return Spelled{AT_FDCWD, spelled_host_path(path)};
}

}  // namespace mailpal
