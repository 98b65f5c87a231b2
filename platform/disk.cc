#include "platform/disk.h"

#include "common/ascii.h"

namespace mailpal {
namespace {

// One part (name or extension) against its pattern, the way DOS fills a blank-padded field:
// "*" turns the rest of the field into "?", and "?" also matches the padding behind the end.
bool match_part(std::string_view pattern, std::string_view part) {
  size_t i = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (i < part.size()) ++i;
      continue;
    }
    if (i >= part.size() || ascii_lower(p) != ascii_lower(part[i])) return false;
    ++i;
  }
  return i == part.size();
}

// Name and extension: the extension is what follows the last full stop.
void split_name(std::string_view s, std::string_view& name, std::string_view& ext) {
  auto dot = s.rfind('.');
  if (dot == std::string_view::npos) {
    name = s;
    ext = {};
  } else {
    name = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

}  // namespace

Result<std::string> read_prefix(Disk& disk, std::string_view path, size_t n) {
  auto file = disk.open(path, OpenMode::kRead);
  if (!file.ok()) return file.error();
  std::string bytes(n, '\0');
  size_t got = 0;
  while (got < n) {
    auto r = (*file)->read(bytes.data() + got, n - got);
    if (!r.ok()) return r.error();
    if (*r == 0) break;
    got += *r;
  }
  (*file)->close();  // nothing was written, so closing reports nothing worth a failure
  bytes.resize(got);
  return bytes;
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  std::string_view pname, pext, nname, next;
  split_name(pattern, pname, pext);
  split_name(name, nname, next);
  return match_part(pname, nname) && match_part(pext, next);
}

FileTime round_down_to_step(FileTime t, int64_t step_ns) {
  constexpr int64_t kBillion = 1000000000;
  if (step_ns <= 1) return t;
  if (step_ns >= kBillion) {  // whole seconds, as FAT's two
    const int64_t step = step_ns / kBillion;
    return {t.sec - ((t.sec % step) + step) % step, 0};
  }
  return {t.sec, static_cast<int32_t>(t.nsec - t.nsec % step_ns)};
}

}  // namespace mailpal
