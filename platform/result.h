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
};

// Turns an errno value into an Error with the system's description.
Error error_from_errno(int code);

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
