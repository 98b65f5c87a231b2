// Error values of the platform layer: an errno-style code kept apart from "not found", with
// the system's own description for the messages that print it.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace mailpal {

struct Error {
  int code = 0;        // errno value (ENOENT, ENOSPC, EEXIST, EACCES, ...)
  std::string reason;  // the system's description, as strerror gives it

  bool not_found() const { return code == ENOENT; }
  bool exists() const { return code == EEXIST; }
  bool busy() const { return code == EWOULDBLOCK || code == EAGAIN; }
  bool link_refused() const { return code == ELOOP; }
  bool not_regular() const { return code == EINVAL; }
};

// Turns an errno value into an Error with the system's description.
Error error_from_errno(int code);
// A symbolic link where a file is to be written or read in place (ELOOP), said as such.
Error link_refused_error();
// A name that is no regular file (a FIFO, a device, a socket) where one is read (EINVAL).
Error not_regular_error();

// Success or an Error.
class Status {
 public:
  Status() = default;
  Status(Error e) : error_(std::move(e)) {}  // NOLINT: implicit on purpose
  bool ok() const { return !error_.has_value(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// A value or an Error.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error e) : error_(std::move(e)) {}      // NOLINT: implicit on purpose
  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  T* operator->() { return &*value_; }
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace mailpal
