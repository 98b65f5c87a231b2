#include "platform/dos/wildcard.h"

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

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  std::string_view pname, pext, nname, next;
  split_name(pattern, pname, pext);
  split_name(name, nname, next);
  return match_part(pname, nname) && match_part(pext, next);
}

}  // namespace mailpal
