#include "platform/win32/win32_disk.h"

#include <windows.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/dos/dos_path.h"
#include "platform/dos/wildcard.h"
#include "platform/win32/win32_text.h"
#include "platform/write_buffer.h"

namespace mailpal {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;           // 100 ns steps
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;  // 369 years, 89 of them leap years

// Others may read, write, rename and delete what we have open, as they may on DOS and as the
// mailer expects of a folder it shares with us.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool is_separator(char c) { return c == '\\' || c == '/'; }

uint64_t ticks_of(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME filetime_of(uint64_t ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

DWORD attributes(const std::wstring& path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

// Writes are gathered in a buffer, which write() flushes when full and close() at the end, so
// an error shows at one or the other; reads go straight to the file.
class Win32File : public File {
  // Where the write buffer hands what it gathered: the file itself.
  auto to_system() {
    return [this](const char* data, size_t n) { return write_all(data, n); };
  }

 public:
  Win32File(HANDLE h, bool writing, std::optional<FileTime> opened_time = std::nullopt)
      : h_(h), writing_(writing), buffer_(writing ? kWriteBuffer : 0),
        opened_time_(opened_time) {}
  ~Win32File() override {
    if (h_ != INVALID_HANDLE_VALUE) {
      flush();
      CloseHandle(h_);
    }
  }

  Result<size_t> read(char* buf, size_t n) override {
    if (h_ == INVALID_HANDLE_VALUE || writing_) return error_from_errno(EBADF);
    opened_time_.reset();
    size_t got = 0;
    while (got < n) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
      DWORD r = 0;
      if (!ReadFile(h_, buf + got, chunk, &r, nullptr)) {
        if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) break;
        return last_win32_error();
      }
      if (r == 0) break;
      got += r;
    }
    return got;
  }

  Status write(const char* buf, size_t n) override {
    if (h_ == INVALID_HANDLE_VALUE || !writing_) return error_from_errno(EBADF);
    return buffer_.write(buf, n, to_system());
  }

  Result<int64_t> size() override {
    if (h_ == INVALID_HANDLE_VALUE) return error_from_errno(EBADF);
    if (writing_) flush();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_, &size)) return last_win32_error();
    return static_cast<int64_t>(size.QuadPart);
  }

  Result<FileTime> mtime() override {
    if (h_ == INVALID_HANDLE_VALUE) return error_from_errno(EBADF);
    if (opened_time_) {
      FileTime t = *opened_time_;
      opened_time_.reset();
      return t;
    }
    if (writing_) flush();
    FILETIME written;
    if (!GetFileTime(h_, nullptr, nullptr, &written)) return last_win32_error();
    return file_time_from_windows(ticks_of(written));
  }

  // The read-only attribute stands for the owner's write bit; access is the folder's ACL's.
  Result<uint32_t> permissions() override {
    if (h_ == INVALID_HANDLE_VALUE) return error_from_errno(EBADF);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h_, &info)) return last_win32_error();
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
  }

  Status sync() override {
    if (h_ == INVALID_HANDLE_VALUE) return error_from_errno(EBADF);
    if (!writing_) return Status();  // the system flushes only a handle that may write
    Status s = flush();
    if (!s.ok()) return s;
    if (!FlushFileBuffers(h_)) return last_win32_error();
    return Status();
  }

  // One byte far beyond any content: the system's locks are mandatory, so a lock on the data
  // would stop others reading the file. The system drops it with the handle, at any exit.
  Status try_lock() override {
    if (h_ == INVALID_HANDLE_VALUE) return error_from_errno(EBADF);
    if (locked_) return Status();  // the system would refuse its holder a second lock
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (!LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      if (GetLastError() == ERROR_LOCK_VIOLATION) return error_from_errno(EWOULDBLOCK);
      return last_win32_error();
    }
    locked_ = true;
    return Status();
  }

  Status close() override {
    if (h_ == INVALID_HANDLE_VALUE) return error_from_errno(EBADF);
    Status s = writing_ ? flush() : Status();
    if (s.ok() && buffer_.failed()) s = *buffer_.failed();
    if (!CloseHandle(h_) && s.ok()) s = last_win32_error();
    h_ = INVALID_HANDLE_VALUE;
    return s;
  }

  Status flush() override { return buffer_.flush(to_system()); }

 private:
  Status write_all(const char* buf, size_t n) {
    while (n > 0) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
      DWORD w = 0;
      if (!WriteFile(h_, buf, chunk, &w, nullptr)) return last_win32_error();
      if (w == 0) return error_from_errno(ENOSPC);
      buf += w;
      n -= w;
    }
    return Status();
  }


  HANDLE h_;
  bool writing_;
  static constexpr size_t kWriteBuffer = 8192;
  WriteBuffer buffer_;
  // The time the file had when opened, for a first mtime() before any read (see PosixFile).
  std::optional<FileTime> opened_time_;
  bool locked_ = false;
};

// The folder's entries one at a time from the system, matched here by the DOS rules: the
// system's own wildcards also match the generated short names ("*.MSG" would find
// "1.MSGX" through "1~1.MSG"), which DOS programs never saw.
class Win32Search : public DirSearch {
 public:
  Win32Search(HANDLE h, const WIN32_FIND_DATAW& first, std::string pattern)
      : h_(h), data_(first), have_(h != INVALID_HANDLE_VALUE), pattern_(std::move(pattern)) {}
  ~Win32Search() override {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }

  bool next(std::string& name) override {
    for (; have_; have_ = FindNextFileW(h_, &data_) != 0) {
      if (!ordinary(data_)) continue;
      auto cp437 = cp437_from_wide(data_.cFileName);
      if (!cp437 || (*cp437)[0] == '.' || !dos_wildcard_match(pattern_, *cp437)) continue;
      name = std::move(*cp437);
      have_ = FindNextFileW(h_, &data_) != 0;
      return true;
    }
    return false;
  }

 private:
  // What a DOS search for ordinary files finds: no folders, no hidden or system files (the
  // attributes DOS leaves out unless asked), and no links or other reparse points.
  static bool ordinary(const WIN32_FIND_DATAW& d) {
    constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT |
                                   FILE_ATTRIBUTE_DEVICE;
    return (d.dwFileAttributes & kNotOrdinary) == 0;
  }

  HANDLE h_;
  WIN32_FIND_DATAW data_;
  bool have_;
  std::string pattern_;
};

// The error of a failed call on path, told apart as POSIX does: a path through a file gives
// ENOTDIR where the system only says that the path is not found.
Error path_error(const std::wstring& path) {
  Error e = last_win32_error();
  if (e.code != ENOENT) return e;
  const size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut == 0) return e;
  const DWORD parent = attributes(path.substr(0, cut));
  if (parent != INVALID_FILE_ATTRIBUTES && (parent & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return error_from_errno(ENOTDIR);
  }
  return e;
}

// Opens path with CreateFileW; a folder gives EISDIR, anything but a disk file EACCES. For
// writing, a read-only file gives EACCES, also where the system would let its user through
// (wine run by root). With follow false a link (any reparse point) is opened as itself and
// refused (ELOOP), so nothing is read or written through it.
Result<HANDLE> open_handle(const std::wstring& path, DWORD access, DWORD disposition,
                           bool writing, bool follow = true) {
  if (path.empty()) return error_from_errno(ENOENT);
  HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    Error e = path_error(path);
    DWORD attr = attributes(path);
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) {
      return error_from_errno(EISDIR);
    }
    return e;
  }
  int refused = 0;
  BY_HANDLE_FILE_INFORMATION info;
  // A device name ("NUL", "COM1") opens the device: never a message or a file of ours.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    refused = EACCES;
  } else if (writing && GetFileInformationByHandle(h, &info) &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    refused = EACCES;
  }
  if (refused != 0) {
    CloseHandle(h);
    return error_from_errno(refused);
  }
  if (!follow && GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(h);
    return link_refused_error();
  }
  return h;
}

}  // namespace

FileTime file_time_from_windows(uint64_t ticks_since_1601) {
  const auto ticks = static_cast<int64_t>(ticks_since_1601);
  return {ticks / kTicksPerSecond - kSecondsFrom1601To1970,
          static_cast<int32_t>((ticks % kTicksPerSecond) * 100)};
}

uint64_t windows_from_file_time(FileTime t) {
  const int64_t ticks = (t.sec + kSecondsFrom1601To1970) * kTicksPerSecond + t.nsec / 100;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

std::wstring Win32Disk::host_path(std::string_view dos_path) const {
  dos_path = dos_path.substr(0, dos_path.find('\0'));
  std::string out;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    const char letter = static_cast<char>(rest[0] & ~0x20);
    rest.remove_prefix(2);
    auto mapped = env_.get(std::string("MAILPAL_DRIVE_") + letter);
    if (mapped && !mapped->empty()) {
      out = *mapped;
    } else {
      // "C:NAME" is taken from the root, as on POSIX: the programs keep no current folder
      // per drive.
      out = std::string(1, letter) + ":\\";
    }
  } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    out = "\\\\";
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_separator(rest[0])) {
    out = "\\";
  }
  // Components as given, empty ones dropped; the system resolves "." and "..".
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (end > start) {
      if (!out.empty() && !is_separator(out.back())) out += '\\';
      out.append(rest.substr(start, end - start));
    }
    start = end + 1;
  }
  return wide_from_cp437(out);
}

Result<std::unique_ptr<File>> Win32Disk::open(std::string_view path, OpenMode mode) {
  const std::wstring p = host_path(path);
  if (mode == OpenMode::kRead || mode == OpenMode::kReadNoLink) {
    auto h = open_handle(p, GENERIC_READ, OPEN_EXISTING, false, mode == OpenMode::kRead);
    if (!h.ok()) return h.error();
    FILETIME written;
    std::optional<FileTime> opened;
    if (GetFileTime(*h, nullptr, nullptr, &written)) {
      opened = file_time_from_windows(ticks_of(written));
    }
    return std::unique_ptr<File>(std::make_unique<Win32File>(*h, false, opened));
  }
  // FILE_READ_ATTRIBUTES for the file time of the open file.
  constexpr DWORD kWrite = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  // Append rights only: every write goes to the end, whatever else writes the file.
  constexpr DWORD kAppend =
      FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
  switch (mode) {
    case OpenMode::kCreateExclusive: {
      auto h = open_handle(p, kWrite, CREATE_NEW, true);
      if (!h.ok()) return h.error();
      return std::unique_ptr<File>(std::make_unique<Win32File>(*h, true));
    }
    case OpenMode::kCreateTruncate: {
      // Emptied only once open: CREATE_ALWAYS would also drop the file's attributes.
      auto h = open_handle(p, kWrite, OPEN_ALWAYS, true, false);
      if (!h.ok()) return h.error();
      if (!SetEndOfFile(*h)) {
        Error e = last_win32_error();
        CloseHandle(*h);
        return e;
      }
      return std::unique_ptr<File>(std::make_unique<Win32File>(*h, true));
    }
    case OpenMode::kAppend:
    default: {
      auto h = open_handle(p, kAppend, OPEN_ALWAYS, true, false);
      if (!h.ok()) return h.error();
      return std::unique_ptr<File>(std::make_unique<Win32File>(*h, true));
    }
  }
}

// New files take the folder's access rules, as every Windows program's do; the permission
// bits keep only the read-only attribute's meaning, which a copy does not need.
Result<std::unique_ptr<File>> Win32Disk::create_exclusive(std::string_view path,
                                                          uint32_t permissions) {
  (void)permissions;
  return open(path, OpenMode::kCreateExclusive);
}

// NTFS journals its folders; a folder cannot be flushed alone without administrator rights.
Status Win32Disk::sync_folder(std::string_view folder) {
  const DWORD attr = attributes(host_path(folder));
  if (attr == INVALID_FILE_ATTRIBUTES) return error_from_errno(ENOENT);
  if ((attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return error_from_errno(ENOTDIR);
  return Status();
}

bool Win32Disk::exists(std::string_view path) {
  return attributes(host_path(path)) != INVALID_FILE_ATTRIBUTES;
}

bool Win32Disk::writable(std::string_view path) {
  const DWORD attr = attributes(host_path(path));
  if (attr == INVALID_FILE_ATTRIBUTES) return false;
  // The system ignores the attribute on a folder, which takes new files whatever it says.
  return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0 || (attr & FILE_ATTRIBUTE_READONLY) == 0;
}

Result<FileTime> Win32Disk::mtime(std::string_view path) {
  const std::wstring p = host_path(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (p.empty()) return error_from_errno(ENOENT);
  if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &data)) return last_win32_error();
  return file_time_from_windows(ticks_of(data.ftLastWriteTime));
}

// The change time is kept only in the file's basic information, which takes a handle; one
// opened for its attributes alone shares the file with every other program.
Result<FileStamps> Win32Disk::stamps(std::string_view path) {
  const std::wstring p = host_path(path);
  if (p.empty()) return error_from_errno(ENOENT);
  HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_win32_error();
  FILE_BASIC_INFO info;
  const BOOL got = GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info);
  Error error = got ? Error{} : last_win32_error();
  CloseHandle(h);
  if (!got) return error;
  return FileStamps{file_time_from_windows(static_cast<uint64_t>(info.LastWriteTime.QuadPart)),
                    file_time_from_windows(static_cast<uint64_t>(info.ChangeTime.QuadPart))};
}

Status Win32Disk::set_mtime(std::string_view path, FileTime time) {
  const std::wstring p = host_path(path);
  if (p.empty()) return error_from_errno(ENOENT);
  // Backup semantics lets the handle be a folder's too.
  HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, kShareAll,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_win32_error();
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(h);
    return link_refused_error();  // never the time of what a link points to
  }
  const FILETIME written = filetime_of(windows_from_file_time(time));
  Status s;
  if (!SetFileTime(h, nullptr, nullptr, &written)) s = last_win32_error();
  CloseHandle(h);
  return s;
}

int64_t Win32Disk::time_step_ns(std::string_view folder) {
  std::wstring p = host_path(folder);
  if (p.empty()) p = L".";
  wchar_t volume[MAX_PATH + 1];
  wchar_t fs_name[MAX_PATH + 1];
  if (!GetVolumePathNameW(p.c_str(), volume, MAX_PATH + 1) ||
      !GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, nullptr, fs_name,
                             MAX_PATH + 1)) {
    return 100;
  }
  const std::wstring name = fs_name;
  if (name == L"FAT" || name == L"FAT32") return 2000000000;  // two seconds
  if (name == L"exFAT") return 10000000;                     // ten milliseconds
  return 100;  // NTFS, ReFS and network shares keep the full 100 ns of a file time
}

Status Win32Disk::remove(std::string_view path) {
  const std::wstring p = host_path(path);
  const DWORD attr = attributes(p);
  if (attr == INVALID_FILE_ATTRIBUTES) return path_error(p);
  if (attr & FILE_ATTRIBUTE_DIRECTORY) return error_from_errno(EISDIR);
  // DOS does not delete a read-only file.
  if (attr & FILE_ATTRIBUTE_READONLY) return error_from_errno(EACCES);
  if (!DeleteFileW(p.c_str())) return last_win32_error();
  return Status();
}

Status Win32Disk::rename_noreplace(std::string_view from, std::string_view to) {
  const std::wstring src = host_path(from);
  const std::wstring dst = host_path(to);
  if (src.empty() || dst.empty()) return error_from_errno(ENOENT);
  // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target in one step.
  if (!MoveFileExW(src.c_str(), dst.c_str(), 0)) return last_win32_error();
  return Status();
}

Status Win32Disk::rename_replace(std::string_view from, std::string_view to) {
  const std::wstring src = host_path(from);
  std::wstring dst = host_path(to);
  if (src.empty() || dst.empty()) return error_from_errno(ENOENT);
  // The file replaced keeps its spelling (a sysop's "MAILPAL.CFG" stays so when saved as
  // "mailpal.cfg"), as on POSIX.
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(dst.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                              nullptr, 0);
  if (h != INVALID_HANDLE_VALUE) {
    FindClose(h);
    // DOS never overwrote a read-only file; the system refuses it too, but not to root under
    // wine.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return error_from_errno(EACCES);
    const size_t cut = dst.find_last_of(L"\\/:");
    dst = (cut == std::wstring::npos ? std::wstring() : dst.substr(0, cut + 1)) + found.cFileName;
  }
  // A read-only target is refused by the system, as DOS never overwrote one.
  if (!MoveFileExW(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return last_win32_error();
  }
  return Status();
}

std::string Win32Disk::host_name(std::string_view path) {
  const std::wstring p = host_path(path);
  if (p.empty()) return std::string(path);
  const DWORD n = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
  if (n == 0) return cp437_from_wide_lossy(p);
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return cp437_from_wide_lossy(p);
  full.resize(got);
  return cp437_from_wide_lossy(full);
}

bool Win32Disk::can_write_in(std::string_view folder) {
  const DWORD attr = attributes(host_path(folder));
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<std::unique_ptr<DirSearch>> Win32Disk::find(std::string_view pattern) {
  const DosPattern p = split_dos_pattern(pattern);
  std::wstring dir = p.folder.empty() ? L"." : host_path(p.folder);
  const DWORD attr = attributes(dir);
  if (attr == INVALID_FILE_ATTRIBUTES) return last_win32_error();
  if ((attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return error_from_errno(ENOTDIR);
  std::wstring all = dir;
  if (all.back() != L'\\' && all.back() != L'/' && all.back() != L':') all += L'\\';
  all += L'*';
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(all.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                              FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return last_win32_error();
  }
  return std::unique_ptr<DirSearch>(std::make_unique<Win32Search>(h, data, p.name));
}

// The program's own working files (names beginning with "."), which no search finds: files
// only, no folders, links or devices; a name with no CP437 form is none of ours.
Result<std::vector<std::string>> Win32Disk::hidden_files(std::string_view folder) {
  std::wstring dir = folder.empty() ? L"." : host_path(folder);
  const DWORD attr = attributes(dir);
  if (attr == INVALID_FILE_ATTRIBUTES) return last_win32_error();
  if ((attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return error_from_errno(ENOTDIR);
  if (dir.back() != L'\\' && dir.back() != L'/' && dir.back() != L':') dir += L'\\';
  dir += L".*";
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(dir.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                              0);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    return last_win32_error();
  }
  constexpr DWORD kNoFile =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  do {
    if ((data.dwFileAttributes & kNoFile) != 0) continue;
    auto cp437 = cp437_from_wide(data.cFileName);
    if (cp437 && !cp437->empty() && (*cp437)[0] == '.') names.push_back(std::move(*cp437));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

}  // namespace mailpal
