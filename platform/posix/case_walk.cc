#include "platform/posix/case_walk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/ascii.h"
#include "platform/dos/spellings.h"
#include "platform/posix/fd.h"
#include "platform/posix/posix_disk.h"

namespace mailpal {
namespace posix {
namespace {

// Names with up to this many letters are looked up spelling by spelling (at most 64 lookups).
constexpr size_t kMaxSpellingLetters = 6;

}  // namespace

// The spelling under which folder holds name, FAT-style: exact, all lower case, all upper
// case, then the first entry in directory order equal without regard to case. The first three
// are single lookups, so the usual cases never read a big folder through.
Result<std::optional<std::string>> find_spelling(const std::string& folder, const std::string& name,
                                                 bool exact_missing) {
  // Each spelling is looked up once ("42.MSG" is its own upper-case form).
  std::vector<std::string> tried;
  if (exact_missing) tried.push_back(name);
  auto look = [&](const std::string& candidate) -> int {
    if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) return ENOENT;
    tried.push_back(candidate);
    return entry_error(join(folder, candidate));
  };
  for (const std::string& candidate : spellings_looked_for(name)) {
    int err = look(candidate);
    if (err == 0) return std::optional<std::string>(candidate);
    if (err != ENOENT) return error_from_errno(err);
  }
  // A name with few letters ("42.msg" has three) has few spellings: looking each one up costs
  // less than reading a folder of thousands of messages, which every new copy would otherwise
  // do. The spellings cover every name equal without regard to ASCII case, so the answer is
  // the same as the folder read's.
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); ++i) {
    if (is_ascii_letter(name[i])) letters.push_back(i);
  }
  if (letters.size() <= kMaxSpellingLetters) {
    std::string candidate = dos_lower(name);
    for (unsigned mask = 0; mask < (1u << letters.size()); ++mask) {
      for (size_t b = 0; b < letters.size(); ++b) {
        char c = name[letters[b]];
        candidate[letters[b]] = (mask & (1u << b)) ? ascii_upper(c) : ascii_lower(c);
      }
      int err = look(candidate);
      if (err == 0) return std::optional<std::string>(candidate);
      if (err != ENOENT) return error_from_errno(err);
    }
    return std::optional<std::string>();
  }
  DIR* dir = ::opendir(or_dot(folder));
  if (!dir) return last_error();
  std::optional<std::string> found;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    if (ascii_iequal(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  int err = found ? 0 : errno;
  ::closedir(dir);
  if (err != 0) return error_from_errno(err);
  return found;
}

std::string spelled_path(const DosPath& dp, size_t parts) {
  if (parts == 0) return std::string();
  std::string out = dp.base;
  for (size_t i = 0; i < parts; ++i) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += dp.parts[i];
  }
  return out;
}
std::string spelled_path(const DosPath& dp) { return spelled_path(dp, dp.parts.size()); }

bool has_letters(std::string_view name) {
  return std::any_of(name.begin(), name.end(), is_ascii_letter);
}

bool names_an_entry(const DosPath& dp) {
  return !dp.parts.empty() && dp.parts.back() != "." && dp.parts.back() != "..";
}

std::optional<std::string> letterless_entry_folder(const DosPath& dp, struct stat& st) {
  if (!names_an_entry(dp) || has_letters(dp.parts.back())) return std::nullopt;
  std::string folder = dp.parts.size() == 1 ? dp.base : spelled_path(dp, dp.parts.size() - 1);
  if (::stat(or_dot(folder), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return folder;
}

bool split_entry(std::string_view path, std::string_view& folder, std::string_view& name) {
  path = path.substr(0, path.find('\0'));
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) return false;
  folder = path.substr(0, cut + 1);
  name = path.substr(cut + 1);
  return !name.empty() && name != "." && name != "..";
}

}  // namespace posix

using namespace posix;

Result<PosixDisk::HostPath> PosixDisk::host_path(std::string_view dos_path,
                                                 bool last_may_be_missing) const {
  return host_path(parse_dos_path(dos_path, env_), last_may_be_missing);
}

Result<PosixDisk::HostPath> PosixDisk::host_path(const DosPath& dp,
                                                 bool last_may_be_missing) const {
  if (dp.base.empty() && dp.parts.empty()) return error_from_errno(ENOENT);
  HostPath out;
  std::string cur = dp.base;
  std::string folder = join(cur, "..");
  size_t first = 0;
  bool last_missing = false;  // the last component as spelled, looked up in its folder
  // Where the path exists as spelled, the walk below would take the exact spelling at every
  // step: one look stands for all of them. A folder that exists as spelled likewise leaves
  // only the last component to look for.
  if (dp.parts.size() >= 2 && dp.parts.back() != "." && dp.parts.back() != "..") {
    std::string exact = cur;
    for (size_t i = 0; i + 1 < dp.parts.size(); ++i) exact = join(exact, dp.parts[i]);
    std::string whole = join(exact, dp.parts.back());
    int whole_error = entry_error(whole);
    if (whole_error == 0) {
      out.path = whole;
      out.folder = exact;
      out.exists = true;
      return out;
    }
    if (entry_error(exact) == 0) {
      cur = exact;
      first = dp.parts.size() - 1;
      last_missing = whole_error == ENOENT;
    }
  }
  for (size_t i = first; i < dp.parts.size(); ++i) {
    const std::string& part = dp.parts[i];
    folder = cur;
    if (part == "." || part == "..") {
      cur = join(cur, part);
      continue;
    }
    auto spelling = find_spelling(cur, part, last_missing && i + 1 == dp.parts.size());
    if (!spelling.ok()) return spelling.error();
    if (*spelling) {
      cur = join(cur, **spelling);
      continue;
    }
    if (i + 1 < dp.parts.size() || !last_may_be_missing) return error_from_errno(ENOENT);
    out.path = join(cur, dos_lower(part));
    out.folder = cur;
    out.exists = false;
    return out;
  }
  out.path = cur.empty() ? "." : cur;
  out.folder = folder;
  out.exists = true;
  return out;
}

std::string PosixDisk::host_name(std::string_view path) {
  DosPath dp = parse_dos_path(path, env_);
  std::string cur = dp.base;
  if (cur.empty()) {
    std::vector<char> buf(4096);
    cur = ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string(".");
  }
  bool missing = false;
  for (const std::string& part : dp.parts) {
    if (!missing && (part == "." || part == "..")) {
      cur = join(cur, part);
      continue;
    }
    if (!missing) {
      auto spelling = find_spelling(cur, part);
      if (spelling.ok() && *spelling) {
        cur = join(cur, **spelling);
        continue;
      }
      missing = true;
    }
    cur = join(cur, dos_lower(part));
  }
  return cur;
}

}  // namespace mailpal
