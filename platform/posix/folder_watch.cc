// Folder watches on the POSIX disk: inotify on Linux, where the kernel hears of every change.
#include <sys/vfs.h>
#include <unistd.h>
#if __has_include(<sys/inotify.h>)
#include <sys/inotify.h>
#define MAILPAL_HAS_INOTIFY 1
#endif

#include <cerrno>
#include <climits>

#include "platform/posix/posix_disk.h"

namespace mailpal {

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
  if (::inotify_add_watch(
          fd, h->path.c_str(),
          IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(fd);
}
#else
std::unique_ptr<FolderWatch> PosixDisk::watch(std::string_view) { return nullptr; }
#endif

}  // namespace mailpal
