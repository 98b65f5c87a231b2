// ASCII letters and their case, as FAT folds names and the programs upper-case what they
// compare: only a..z and A..Z; every other byte, CP437 letters included, is left alone.
// Header only, so the platform layer folds names by the same rule without linking common.
#pragma once

namespace mailpal {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace mailpal
