// The DOS file services on a POSIX file system. DOS paths are mapped to host paths by the
// rules of dos_path.h, each existing component is found without regard to case (exact
// spelling first), and new files get lower-case names. The read-only attribute is the owner's
// write bit, judged from the mode bits so that the answer is the same when running as root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/disk.h"
#include "platform/environment.h"

struct stat;

namespace mailpal {

struct DosPath;

class PosixDisk : public Disk {
 public:
  // env supplies MAILPAL_DRIVE_X, the host folder of drive letter X.
  explicit PosixDisk(Environment env) : env_(std::move(env)) {}

  Result<std::unique_ptr<File>> open(std::string_view path, OpenMode mode) override;
  Result<std::unique_ptr<File>> create_exclusive(std::string_view path,
                                                 uint32_t permissions) override;
  bool exists(std::string_view path) override;
  bool writable(std::string_view path) override;
  Result<FileTime> mtime(std::string_view path) override;
  Result<FileStamps> stamps(std::string_view path) override;
  Status set_mtime(std::string_view path, FileTime time) override;
  Status sync_folder(std::string_view folder) override;
  int64_t time_step_ns(std::string_view folder) override;
  Status remove(std::string_view path) override;
  Status rename_noreplace(std::string_view from, std::string_view to) override;
  Status rename_noreplace_new_name(std::string_view from, std::string_view to) override;
  Status rename_replace(std::string_view from, std::string_view to) override;
  Result<std::unique_ptr<DirSearch>> find(std::string_view pattern) override;
  // An absolute host path: a path from the current folder starts with the current folder.
  std::string host_name(std::string_view path) override;
  bool can_write_in(std::string_view folder) override;
  Result<std::vector<std::string>> hidden_files(std::string_view folder) override;
  // syncfs() on Linux, sync() elsewhere.
  Status sync_file_system(std::string_view folder) override;
  // On Linux, through inotify; elsewhere none.
  std::unique_ptr<FolderWatch> watch(std::string_view folder) override;
  // On Linux the kernel's boot_id, read once; empty elsewhere or when it cannot be read.
  std::string boot_id() override;

  // A DOS path as the host path it names. With last_may_be_missing, a last component that
  // does not exist is given in lower case; otherwise it fails with ENOENT.
  struct HostPath {
    std::string path;    // the entry ("." for the current folder)
    std::string folder;  // the folder holding it
    bool exists = false;
  };
  Result<HostPath> host_path(std::string_view dos_path, bool last_may_be_missing) const;

  // What a file this process creates gets from the kernel: the bits its umask takes off, and
  // its user and group (the effective ones).
  struct Creator {
    uint32_t umask = 0;
    int64_t user = -1;
    int64_t group = -1;
    // Whether the folder last created in (device, inode) has a default ACL, which gives a new
    // file its bits instead of the umask. Asked once per folder in the disk's life: an ACL set
    // during a run could only leave a copy fewer bits than asked, never more.
    struct FolderAcl {
      uint64_t device = 0;
      uint64_t inode = 0;
      bool acl = true;
    };
    std::optional<FolderAcl> folder_acl;
  };

 private:
  // Read at the first create: the umask changes only by the program's own call, and the
  // programs set none.
  Creator& creator();
  Result<HostPath> host_path(const DosPath& dp, bool last_may_be_missing) const;
  Result<std::unique_ptr<File>> open_for_reading(std::string_view path, bool no_link) const;
  // The host path of a DOS path as spelled, without looking at any folder; empty for a path
  // without components.
  std::string spelled_host_path(std::string_view path) const;
  // The writing modes; permissions, when given, are those of the new file.
  Result<std::unique_ptr<File>> open_new(std::string_view path, OpenMode mode,
                                         std::optional<uint32_t> permissions);
  bool stat_path(std::string_view path, struct stat& st) const;

  // A descriptor of a folder, closed with it; -1 for none.
  class FolderFd {
   public:
    FolderFd() = default;
    explicit FolderFd(int fd) : fd_(fd) {}
    FolderFd(FolderFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FolderFd& operator=(FolderFd&& other) noexcept;
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    ~FolderFd();
    int get() const { return fd_; }

   private:
    int fd_ = -1;
  };
  // The folder of the last path spelled_host_path took apart, its host path as spelled, and
  // that folder opened once, where it opens: the entries of a run's folder are then named
  // relative to it, and the kernel walks the folder's path once instead of at every call.
  struct SpelledFolder {
    std::string dos;
    std::string host;
    FolderFd fd;
  };
  // The cache entry for a DOS folder (with its last separator), made when it is another.
  const SpelledFolder& spelled_folder(std::string_view dos_folder) const;
  // The cached folder, when it is open and path names an entry in it (whose name is left in
  // name); with make_entry the cache moves to path's folder first, otherwise it stays.
  const SpelledFolder* open_folder_of(std::string_view path, std::string_view& name,
                                      bool make_entry) const;
  // Where the path as spelled names its entry: a name in the open folder, or a whole path.
  struct Spelled {
    int dir;           // the folder name is in; AT_FDCWD for a whole path
    std::string name;  // empty for a path without components
  };
  Spelled spelled_entry(std::string_view path) const;
  // The exclusive create and the rename to a new name, of names without letters in the open
  // folder.
  Result<std::unique_ptr<File>> create_in(const SpelledFolder& folder, const std::string& name,
                                          std::optional<uint32_t> permissions);
  Status rename_new_name_in(const SpelledFolder& folder, const std::string& from,
                            std::string_view to);

  Environment env_;
  std::optional<std::string> boot_id_;
  std::optional<Creator> creator_;
  mutable std::optional<SpelledFolder> spelled_folder_;
};

// Whether a folder watch on a file system of that type (statfs's f_type) hears of every change
// to the folder: not where other machines or a user-space server write it too.
bool watch_sees_every_change(unsigned long file_system_type);

// Renames from to to without ever replacing an existing to: a hard link to the new name, then
// the old name removed. For file systems without an atomic no-replace rename.
Status rename_by_link(const std::string& from, const std::string& to);

}  // namespace mailpal
