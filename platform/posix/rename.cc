// The renames of the POSIX disk: no-replace (the kernel's, or by a hard link where the file
// system has none), to a new name in any spelling looked for, and the replacing one.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/dos/spellings.h"
#include "platform/posix/case_walk.h"
#include "platform/posix/fd.h"
#include "platform/posix/posix_disk.h"

namespace mailpal {

using namespace posix;

namespace {

// Both names relative to dir (AT_FDCWD: whole paths).
Status rename_by_link_at(int dir, const std::string& from, const std::string& to) {
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return last_error();
  if (::unlinkat(dir, from.c_str(), 0) != 0) {
    Error e = last_error();
    ::unlinkat(dir, to.c_str(), 0);  // back to the one name it had
    return e;
  }
  return Status();
}

// Renames from to the lower-case form of name in folder, never over an entry that has name in
// another spelling looked for (the kernel's no-replace guards the lower case itself), and not
// in a folder that refuses new entries. Names are relative to dir; folder is their folder's
// path, or empty where dir is that folder.
Status rename_to_new_name(int dir, const std::string& folder, const std::string& from,
                          const std::string& name, bool refuses) {
  std::string lower = dos_lower(name);
  for (const std::string& spelling : spellings_looked_for(name)) {
    if (spelling == lower) continue;  // the kernel's no-replace rename guards it
    int err = entry_error_at(dir, join(folder, spelling));
    if (err == 0) return error_from_errno(EEXIST);
    if (err != ENOENT) return error_from_errno(err);
  }
  if (refuses) return error_from_errno(EACCES);
  std::string target = join(folder, lower);
  if (::renameat2(dir, from.c_str(), dir, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Status();
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
  return rename_by_link_at(dir, from, target);
}

}  // namespace

Status rename_by_link(const std::string& from, const std::string& to) {
  return rename_by_link_at(AT_FDCWD, from, to);
}

Status PosixDisk::rename_noreplace(std::string_view from, std::string_view to) {
  auto src = host_path(from, false);
  if (!src.ok()) return src.error();
  auto dst = host_path(to, true);
  if (!dst.ok()) return dst.error();
  // An entry of that name in another case counts as taken, as on FAT.
  if (dst->exists) return error_from_errno(EEXIST);
  if (folder_refuses(src->folder) || (dst->folder != src->folder && folder_refuses(dst->folder))) {
    return error_from_errno(EACCES);
  }
  if (::renameat2(AT_FDCWD, src->path.c_str(), AT_FDCWD, dst->path.c_str(), RENAME_NOREPLACE) ==
      0) {
    return Status();
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
  return rename_by_link(src->path, dst->path);
}

// Within one folder only; a rename to another folder is the general one. The new entry gets
// the lower-case name, as host_path gives a new name, and the kernel's no-replace rename
// guards that spelling itself, so only the others asked for (as given, upper case) are
// looked up first. A source without letters in its name (the copy's temporary name) is not
// looked up either: the rename itself tells when it is missing (ENOENT, after the other
// answers), and the one look at its folder says whether the folder takes new entries.
Status PosixDisk::rename_noreplace_new_name(std::string_view from, std::string_view to) {
  std::string_view from_name, to_folder, to_name;
  if (const SpelledFolder* folder = open_folder_of(from, from_name, false)) {
    if (!has_letters(from_name) && split_entry(to, to_folder, to_name) &&
        to_folder == folder->dos) {
      return rename_new_name_in(*folder, std::string(from_name), to_name);
    }
  }
  DosPath src_dp = parse_dos_path(from, env_);
  DosPath dst_dp = parse_dos_path(to, env_);
  if (!names_an_entry(src_dp) || !names_an_entry(dst_dp) || src_dp.base != dst_dp.base ||
      !std::equal(src_dp.parts.begin(), src_dp.parts.end() - 1, dst_dp.parts.begin(),
                  dst_dp.parts.end() - 1)) {
    return rename_noreplace(from, to);
  }
  std::string src_path, src_folder;
  struct stat fst;
  bool refuses = false;
  if (auto folder = letterless_entry_folder(src_dp, fst)) {
    src_folder = std::move(*folder);
    src_path = join(src_folder, src_dp.parts.back());
    refuses = (fst.st_mode & S_IWUSR) == 0;
  } else {
    auto src = host_path(src_dp, false);
    if (!src.ok()) return src.error();
    src_path = std::move(src->path);
    src_folder = std::move(src->folder);
    refuses = folder_refuses(src_folder);
  }
  return rename_to_new_name(AT_FDCWD, src_folder, src_path, dst_dp.parts.back(), refuses);
}

// As above for a source without letters in the open folder: every name relative to it.
Status PosixDisk::rename_new_name_in(const SpelledFolder& folder, const std::string& from,
                                     std::string_view to) {
  struct stat fst;
  if (::fstat(folder.fd.get(), &fst) != 0) return last_error();
  return rename_to_new_name(folder.fd.get(), "", from, std::string(to),
                            (fst.st_mode & S_IWUSR) == 0);
}

Status PosixDisk::rename_replace(std::string_view from, std::string_view to) {
  auto src = host_path(from, false);
  if (!src.ok()) return src.error();
  auto dst = host_path(to, true);
  if (!dst.ok()) return dst.error();
  if (folder_refuses(src->folder) || folder_refuses(dst->folder)) {
    return error_from_errno(EACCES);
  }
  struct stat st;
  if (dst->exists && ::stat(dst->path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & S_IWUSR) == 0) {
    return error_from_errno(EACCES);  // a read-only file is not overwritten
  }
  if (::rename(src->path.c_str(), dst->path.c_str()) != 0) return last_error();
  return Status();
}

}  // namespace mailpal
