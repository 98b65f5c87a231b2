// Folder searches on the POSIX disk: DOS wildcards over the folder's regular files, and the
// hidden files a clean-up looks at.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/dos/dos_path.h"
#include "platform/dos/wildcard.h"
#include "platform/posix/fd.h"
#include "platform/posix/posix_disk.h"

namespace mailpal {

using namespace posix;

namespace {

// Streams the folder: one entry at a time, never the whole listing.
class PosixSearch : public DirSearch {
 public:
  PosixSearch(DIR* dir, std::string pattern) : dir_(dir), pattern_(std::move(pattern)) {}
  ~PosixSearch() override { ::closedir(dir_); }

  bool next(std::string& name) override {
    while (dirent* e = ::readdir(dir_)) {
      if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
      if (!dos_wildcard_match(pattern_, e->d_name)) continue;
      if (!is_ordinary_file(*e)) continue;
      name = e->d_name;
      return true;
    }
    return false;
  }

 private:
  // A regular file itself: a link is passed over like a folder, whatever it points to, so a
  // search never leads out of its folder.
  bool is_ordinary_file(const dirent& e) const {
    if (e.d_type != DT_UNKNOWN) return e.d_type == DT_REG;
    struct stat st;  // the file system does not say
    return ::fstatat(::dirfd(dir_), e.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  }

  DIR* dir_;
  std::string pattern_;
};

}  // namespace

Result<std::unique_ptr<DirSearch>> PosixDisk::find(std::string_view pattern) {
  DosPattern p = split_dos_pattern(pattern);
  auto h = host_path(p.folder.empty() ? std::string_view(".") : std::string_view(p.folder), false);
  if (!h.ok()) return h.error();
  DIR* dir = ::opendir(h->path.c_str());
  if (!dir) return last_error();
  return std::unique_ptr<DirSearch>(std::make_unique<PosixSearch>(dir, p.name));
}
Result<std::vector<std::string>> PosixDisk::hidden_files(std::string_view folder) {
  auto h = host_path(folder, false);
  if (!h.ok()) return h.error();
  DIR* dir = ::opendir(h->path.c_str());
  if (!dir) return last_error();
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.' || std::strcmp(e->d_name, ".") == 0 ||
        std::strcmp(e->d_name, "..") == 0)
      continue;
    struct stat st;
    if (e->d_type == DT_REG ||
        (e->d_type == DT_UNKNOWN &&
         ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)))
      names.emplace_back(e->d_name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace mailpal
