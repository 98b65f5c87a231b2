// The part of a text the toolkit shows: up to its first NUL, as a C string would end.
#pragma once

#include <string_view>

namespace mailpal {

inline std::string_view c_text(std::string_view text) {
  auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace mailpal
