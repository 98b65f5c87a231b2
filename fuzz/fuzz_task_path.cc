// expand_task_path with arbitrary paths and TASK values, against a model written apart from
// the code: the path upper-cased, cut at every "$", each piece that is exactly "TASK" replaced
// by the number the value begins with, the pieces joined. Also the forwarder's own use, where
// the result goes back into the 40-byte logging_file field and must stay inside it.
//
// Input: first byte 0 = TASK not set, otherwise set; the rest is the path, then a NUL, then the
// TASK value.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/config_record.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"

namespace mailpal::fuzz {
namespace {

// The replacement of a TASK element: the value's leading number written out, as "%d" reads
// and prints it (out-of-range values keep the 32-bit limits), empty without a number, "0"
// when TASK is not set.
std::string model_replacement(const std::optional<std::string>& value) {
  if (!value) return "0";
  const std::string& v = *value;
  size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || (v[i] >= '\t' && v[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  size_t digits = i;
  while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9') ++digits;
  if (digits == i) return "";
  std::string number = v.substr(i, digits - i);
  number.erase(0, std::min(number.find_first_not_of('0'), number.size() - 1));
  const std::string limit = negative ? "2147483648" : "2147483647";
  if (number.size() > limit.size() || (number.size() == limit.size() && number > limit)) {
    number = limit;
  }
  if (number == "0") negative = false;
  return (negative ? "-" : "") + number;
}

std::string model(const std::string& path, const std::optional<std::string>& value) {
  std::string out;
  std::string piece;
  auto flush = [&] {
    out += piece == "TASK" ? model_replacement(value) : piece;
    piece.clear();
  };
  for (char c : path) {
    if (c == '$') {
      flush();
    } else {
      piece += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
  }
  flush();
  return out;
}

void run_one(const std::string& input) {
  if (input.empty()) return;
  const std::string rest = input.substr(1);
  const size_t nul = rest.find('\0');
  const std::string path = rest.substr(0, nul);
  std::optional<std::string> value;
  if (input[0] != '\0') value = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

  const std::string got = expand_task_path(path, value);
  FUZZ_CHECK(got == model(path, value), "differs from the model");
  FUZZ_CHECK(got.find('$') == std::string::npos, "a $ left");

  // As the forwarder uses it: the field's text in, the result back into the field.
  ConfigRecord record;
  set_field_text(record.logging_file, path);
  const std::string stored = field_text(record.logging_file);
  FUZZ_CHECK(stored.size() <= 39 && stored == path.substr(0, stored.size()), "field text");
  set_field_text(record.logging_file, expand_task_path(stored, value));
  const std::string expanded = field_text(record.logging_file);
  FUZZ_CHECK(expanded.size() <= 39, "expanded path overruns the field");
  FUZZ_CHECK(expanded == model(stored, value).substr(0, 39), "field result");
}

}  // namespace
}  // namespace mailpal::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  mailpal::fuzz::run_one(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
