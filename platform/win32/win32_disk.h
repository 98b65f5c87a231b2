// The DOS file services on Windows, through the wide-character Win32 file calls. Drive letters
// are the system's drives (MAILPAL_DRIVE_X, when set, puts drive X on a folder instead, as on
// POSIX); names are CP437 bytes here and UTF-16 on disk, and the system's own rules decide
// which spellings name the same file. A name on disk that has no CP437 form cannot be spelled
// by the programs, so searches pass it over. The read-only attribute is the file attribute.
// Windows builds only.
#pragma once

#include <string>
#include <vector>
#include <string_view>

#include "platform/disk.h"
#include "platform/environment.h"

namespace mailpal {

class Win32Disk : public Disk {
 public:
  // env supplies MAILPAL_DRIVE_X, a folder that stands for drive letter X.
  explicit Win32Disk(Environment env) : env_(std::move(env)) {}

  Result<std::unique_ptr<File>> open(std::string_view path, OpenMode mode) override;
  Result<std::unique_ptr<File>> create_exclusive(std::string_view path,
                                                 uint32_t permissions) override;
  Status sync_folder(std::string_view folder) override;
  bool exists(std::string_view path) override;
  bool writable(std::string_view path) override;
  Result<FileTime> mtime(std::string_view path) override;
  Result<FileStamps> stamps(std::string_view path) override;
  Status set_mtime(std::string_view path, FileTime time) override;
  int64_t time_step_ns(std::string_view folder) override;
  Status remove(std::string_view path) override;
  Status rename_noreplace(std::string_view from, std::string_view to) override;
  Status rename_replace(std::string_view from, std::string_view to) override;
  Result<std::unique_ptr<DirSearch>> find(std::string_view pattern) override;
  Result<std::vector<std::string>> hidden_files(std::string_view folder) override;
  // The full Windows path, spelled as given: the system matches the spelling itself.
  std::string host_name(std::string_view path) override;
  // Any folder that is there: the system ignores a folder's read-only attribute, and what the
  // user's rights allow shows at the creates themselves.
  bool can_write_in(std::string_view folder) override;

  // A DOS path as the Windows path it names: "X:" with the drive's folder or root, a leading
  // separator from the root of the current drive, two of them a network share
  // ("\\server\share"), anything else from the current folder; "/" and "\" both separate.
  // Ends at the first NUL byte. Empty for an empty path.
  std::wstring host_path(std::string_view dos_path) const;

 private:
  Environment env_;
};

// Windows file times (100 ns steps since 1601) and ours.
FileTime file_time_from_windows(uint64_t ticks_since_1601);
uint64_t windows_from_file_time(FileTime t);

}  // namespace mailpal
