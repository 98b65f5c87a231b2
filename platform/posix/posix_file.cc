#include "platform/posix/posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/fd.h"
#include "platform/write_buffer.h"

namespace mailpal::posix {
namespace {

// Reads go straight to the file; writes are gathered in a buffer, which write() flushes when
// full and close() flushes at the end, so an error shows at one or the other.
class PosixFile : public File {
  // Where the write buffer hands what it gathered: the file itself.
  auto to_system() {
    return [this](const char* data, size_t n) { return write_all(fd_, data, n); };
  }

 public:
  PosixFile(int fd, bool writing, FileKnown known)
      : fd_(fd),
        writing_(writing),
        buffer_(writing ? kWriteBuffer : 0),
        opened_time_(known.time),
        opened_size_(known.size),
        end_as_opened_(known.size),
        permissions_(known.permissions),
        owner_(known.owner) {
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
    return buffer_.write(buf, n, to_system());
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

  Status start_writeback() override {
    if (fd_ < 0) return error_from_errno(EBADF);
    if (writing_) {
      Status s = flush();
      if (!s.ok()) return s;
    }
#ifdef __linux__
    if (::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return last_error();
#endif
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
    if (s.ok() && buffer_.failed()) s = *buffer_.failed();
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (::close(fd_) != 0 && errno != EINTR && s.ok()) s = last_error();
    fd_ = -1;
    return s;
  }

  Status flush() override { return buffer_.flush(to_system()); }

 private:

  int fd_;
  bool writing_;
  // Large enough that most messages go out in one write; only files opened for writing
  // have it.
  static constexpr size_t kWriteBuffer = 64 * 1024;
  WriteBuffer buffer_;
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

}  // namespace

std::unique_ptr<File> posix_file(int fd, bool writing, FileKnown known) {
  return std::make_unique<PosixFile>(fd, writing, known);
}

}  // namespace mailpal::posix
