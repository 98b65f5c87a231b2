#include "common/text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "common/ascii.h"

namespace mailpal {

namespace {

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

void ascii_upper_in_place(std::span<char> text) {
  for (char& c : text) {
    if (c == '\0') break;
    c = ascii_upper(c);
  }
}

void trim_trailing_blanks(std::span<char> buf) {
  size_t len = 0;
  while (len < buf.size() && buf[len] != '\0') ++len;
  while (len > 0 && buf[len - 1] == ' ') buf[--len] = '\0';
}

std::optional<ScannedInt> scan_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  // Out-of-range numbers saturate at the 32-bit limits instead of overflowing.
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), kLimit + 1);
    ++i;
  }
  if (negative) {
    value = -value;
  } else {
    value = std::min(value, kLimit);
  }
  return ScannedInt{value, i};
}

std::string expand_task_path(std::string_view path, const std::optional<std::string>& task_value) {
  std::string work = ascii_upper(path);
  std::string replacement = "0";
  if (task_value) {
    auto n = scan_int(*task_value);
    replacement = n ? std::to_string(n->value) : std::string();
  }
  // Split at "$"; a run of "$" separates like one and leaves no empty element. Every element
  // is kept, however many there are, so no part of a long path is dropped.
  std::string out;
  size_t i = 0;
  while (i < work.size()) {
    while (i < work.size() && work[i] == '$') ++i;
    size_t start = i;
    while (i < work.size() && work[i] != '$') ++i;
    std::string_view element(work.data() + start, i - start);
    if (element.empty()) continue;
    if (element == "TASK") {
      out += replacement;
    } else {
      out += element;
    }
  }
  return out;
}

void tick_delay(uint16_t tenths, const std::function<uint16_t()>& read_ticks,
                const std::function<void()>& wait_for_tick) {
  // 0 would mean 65536 passes (an hour) and values above 2259 wrap: keep callers in range.
  tenths = std::clamp<uint16_t>(tenths, 1, 2259);
  const uint16_t ticks = static_cast<uint16_t>(static_cast<uint16_t>(29u * tenths) >> 4);
  uint16_t expected = read_ticks();
  for (uint16_t pass = 0; pass < ticks; ++pass) {
    while (read_ticks() == expected) wait_for_tick();
    expected = static_cast<uint16_t>(expected + 1);
  }
}

}  // namespace mailpal
