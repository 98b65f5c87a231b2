// The write buffer of the host backends' files: writes are gathered and handed to the system
// when the buffer is full (one as large as the buffer goes straight through) and at flush(),
// so an error shows at one or the other; once a write failed, every later one fails with it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/result.h"

namespace mailpal {

class WriteBuffer {
 public:
  // A capacity of 0 for a file that is not written keeps no buffer. Not cleared: only what
  // write() put there is ever written out.
  explicit WriteBuffer(size_t capacity)
      : capacity_(capacity), buf_(capacity ? new char[capacity] : nullptr) {}

  // write_all(data, n) writes all n bytes to the system or returns the error.
  template <class WriteAll>
  Status write(const char* data, size_t n, WriteAll&& write_all) {
    if (failed_) return *failed_;
    if (n == 0) return Status();
    if (used_ + n <= capacity_) {
      std::memcpy(buf_.get() + used_, data, n);
      used_ += n;
      return Status();
    }
    Status s = flush(write_all);
    if (!s.ok()) return s;
    if (n >= capacity_) return note(write_all(data, n));
    std::memcpy(buf_.get(), data, n);
    used_ = n;
    return Status();
  }

  template <class WriteAll>
  Status flush(WriteAll&& write_all) {
    if (failed_) return *failed_;
    if (used_ == 0) return Status();
    const size_t n = used_;
    used_ = 0;
    return note(write_all(buf_.get(), n));
  }

  // The error of a write that failed, which the close reports.
  const std::optional<Error>& failed() const { return failed_; }

 private:
  Status note(Status s) {
    if (!s.ok()) failed_ = s.error();
    return s;
  }

  size_t capacity_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  std::optional<Error> failed_;
};

}  // namespace mailpal
