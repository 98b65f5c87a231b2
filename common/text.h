// Small text routines both programs share. Texts are CP437 bytes held in std::string.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mailpal {

// a..z turned into A..Z; every other byte, CP437 letters included, unchanged.
std::string ascii_upper(std::string_view text);
void ascii_upper_in_place(std::span<char> text);

// Removes the blanks (code 32 only) at the end of a NUL-terminated text held in buf.
void trim_trailing_blanks(std::span<char> buf);

// Reads a number as "%d" does: optional leading white space and sign, then decimal digits.
// Returns the number and how many characters it took, or nothing when no digit follows.
// Values beyond 32 bits saturate; callers narrow to the width they need.
struct ScannedInt {
  int64_t value;
  size_t length;
};
std::optional<ScannedInt> scan_int(std::string_view text);

// Puts the task number into a path: the path is upper-cased, split into elements at "$", every
// element that is exactly "TASK" replaced by the number read from task_value ("%d": "007" gives
// "7", a value that is no number gives nothing; no value at all gives "0"), and the elements
// joined without the "$" signs. Works on any length of path.
std::string expand_task_path(std::string_view path, const std::optional<std::string>& task_value);

// Waits about tenths tenths of a second, counted in BIOS timer ticks (29/16 ticks a tenth):
// each tick is waited for by read_ticks changing, sleeping in between with wait_for_tick.
// A count that jumps (the BIOS resets at midnight) ends the remaining passes at once.
// tenths outside 1..2259 is clamped into that range.
void tick_delay(uint16_t tenths, const std::function<uint16_t()>& read_ticks,
                const std::function<void()>& wait_for_tick);

}  // namespace mailpal
