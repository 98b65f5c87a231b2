// The configuration record, MAILPAL.CFG: exactly 1136 bytes, little-endian, fixed-size text
// fields. Both programs hold it in this struct and move it to and from the file as one block;
// encode/decode go field by field so the bytes on disk never depend on the compiler's layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mailpal {

constexpr size_t kConfigRecordSize = 1136;
constexpr int kConfigVersionCode = 340;  // 100 * major + minor of the current layout
constexpr int kNameListEntries = 10;

// Attribute bits that the setup program offers, in its order.
constexpr uint16_t kFlagCrash = 0x0002;
constexpr uint16_t kFlagDirect = 0x0400;
constexpr uint16_t kFlagHold = 0x0200;
constexpr uint16_t kFlagLocal = 0x0100;
constexpr uint16_t kFlagPrivate = 0x0001;
constexpr uint16_t kFlagKill = 0x0080;
constexpr std::array<uint16_t, 6> kFlagBits = {kFlagCrash,   kFlagDirect,  kFlagHold,
                                               kFlagLocal,   kFlagPrivate, kFlagKill};

using NameEntry = std::array<char, 40>;

struct ConfigRecord {
  std::array<uint8_t, 12> reserved_lead{};           // offset 0
  int16_t version_major = 0;                          // 12
  int16_t version_minor = 0;                          // 14
  std::array<char, 40> netmail_path{};                // 16
  std::array<char, 40> logging_file{};                // 56
  std::array<char, 40> semaphore_path{};              // 96
  std::array<char, 45> deputy_name{};                 // 136
  std::array<char, 45> deputy_address{};              // 181
  std::array<NameEntry, kNameListEntries> include_names{};  // 226
  std::array<NameEntry, kNameListEntries> exclude_names{};  // 626
  std::array<char, 8> active_days{};                  // 1026: Monday..Sunday, then NUL
  std::array<char, 12> active_timeslot{};             // 1034: "##:##-##:##"
  uint16_t netmail_flags = 0;                         // 1046
  std::array<uint8_t, 88> reserved_tail{};            // 1048
};

// The record's 1136 bytes.
std::array<uint8_t, kConfigRecordSize> encode_config(const ConfigRecord& record);
// The record from a file's bytes. Only the first 1136 bytes are used; a shorter block fills the
// front of the record and the rest stays zero.
ConfigRecord decode_config(std::span<const uint8_t> bytes);
ConfigRecord decode_config(std::string_view bytes);

// 100 * version_major + version_minor in 16-bit signed arithmetic.
int16_t config_version_code(const ConfigRecord& record);

// Number of leading non-empty entries of a name list, 0..10.
int16_t name_count(const std::array<NameEntry, kNameListEntries>& list);

// The text of a fixed field: up to its first NUL, or the whole field when it holds none.
std::string field_text(std::span<const char> field);
// Stores text in a fixed field, cut to the field's size minus one and NUL-terminated. The
// bytes after the NUL are left as they were.
void set_field_text(std::span<char> field, std::string_view text);

}  // namespace mailpal
