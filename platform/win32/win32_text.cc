/*
 * Moves text between CP437 bytes and UTF-16, and turns Win32 failures into errno-style errors. The
 * two conversions from UTF-16 share one table lookup and differ only in what a unit without a
 * CP437 form does: one gives up, the other writes a question mark. Error codes pass through a
 * single switch, which last_win32_error() feeds with the calling thread's last error.
 */
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <cerrno>

#include "platform/dos/cp437.h"

namespace mailpal {

std::wstring wide_from_cp437(std::string_view cp437) {
  std::wstring out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    // Where char is signed, byte 0x82 would be negative, pass the test for ASCII and widen to a
    // wrong unit; as uint8_t it is 130 and goes through the table.
    const auto c = static_cast<uint8_t>(ch);
    // Every character of code page 437 lies in the Basic Multilingual Plane: one unit each.
    out += c < 0x80 ? static_cast<wchar_t>(c) : static_cast<wchar_t>(cp437_to_unicode(c));
  }
  return out;
}

std::optional<std::string> cp437_from_wide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    // A surrogate half is never a CP437 character, so units can be taken one by one.
    const auto c = unicode_to_cp437(static_cast<char32_t>(w));
    // One unit without a form discards the whole result; empty input still gives an empty string,
    // not nullopt.
    if (!c) return std::nullopt;
    out += static_cast<char>(*c);
  }
  return out;
}

std::string cp437_from_wide_lossy(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t w : wide) {
    const auto c = unicode_to_cp437(static_cast<char32_t>(w));
    out += c ? static_cast<char>(*c) : '?';
  }
  return out;
}

Error error_from_win32(uint32_t code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_NO_MORE_FILES:
      return error_from_errno(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CANNOT_MAKE:
      return error_from_errno(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return error_from_errno(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return error_from_errno(ENOSPC);
    case ERROR_NOT_SAME_DEVICE:
      return error_from_errno(EXDEV);
    case ERROR_DIRECTORY:
      return error_from_errno(ENOTDIR);
    case ERROR_DIR_NOT_EMPTY:
      return error_from_errno(ENOTEMPTY);
    case ERROR_INVALID_HANDLE:
      return error_from_errno(EBADF);
    case ERROR_TOO_MANY_OPEN_FILES:
      return error_from_errno(EMFILE);
    case ERROR_FILENAME_EXCED_RANGE:
      return error_from_errno(ENAMETOOLONG);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return error_from_errno(ENOMEM);
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return error_from_errno(ENOTSUP);
    case ERROR_OPERATION_ABORTED:
      return error_from_errno(EINTR);
    default:
      // Code 0 lands here too: asked for without a failure, the error is still EIO.
      return error_from_errno(EIO);
  }
}

// Call it straight after the failing call, before any cleanup: another Win32 call, such as
// CloseHandle, may replace the code.
Error last_win32_error() { return error_from_win32(GetLastError()); }

}  // namespace mailpal
