#include "platform/dos/dos_path.h"

#include "common/ascii.h"

namespace mailpal {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string_view up_to_nul(std::string_view s) {
  auto nul = s.find('\0');
  return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

DosPath parse_dos_path(std::string_view path, const Environment& env) {
  path = up_to_nul(path);
  DosPath out;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') {
    std::string var = "MAILPAL_DRIVE_";
    var += ascii_upper(path[0]);
    auto mapped = env.get(var);
    out.base = mapped && !mapped->empty() ? *mapped : "/";
    path.remove_prefix(2);
  } else if (!path.empty() && is_separator(path[0])) {
    out.base = "/";
  }
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    size_t start = i;
    while (i < path.size() && !is_separator(path[i])) ++i;
    if (i > start) out.parts.emplace_back(path.substr(start, i - start));
  }
  return out;
}

DosPattern split_dos_pattern(std::string_view pattern) {
  pattern = up_to_nul(pattern);
  size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string_view::npos) {
    return {std::string(pattern.substr(0, cut + 1)), std::string(pattern.substr(cut + 1))};
  }
  if (pattern.size() >= 2 && is_ascii_letter(pattern[0]) && pattern[1] == ':') {
    return {std::string(pattern.substr(0, 2)), std::string(pattern.substr(2))};
  }
  return {"", std::string(pattern)};
}

std::string dos_join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path.append(name);
}

std::string dos_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string dos_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace mailpal
