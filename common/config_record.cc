#include "common/config_record.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"

namespace mailpal {

std::array<uint8_t, kConfigRecordSize> encode_config(const ConfigRecord& r) {
  std::array<uint8_t, kConfigRecordSize> out{};
  ByteWriter w(out);
  w.bytes<uint8_t>(r.reserved_lead);
  w.i16(r.version_major);
  w.i16(r.version_minor);
  w.bytes<char>(r.netmail_path);
  w.bytes<char>(r.logging_file);
  w.bytes<char>(r.semaphore_path);
  w.bytes<char>(r.deputy_name);
  w.bytes<char>(r.deputy_address);
  for (const auto& e : r.include_names) w.bytes<char>(e);
  for (const auto& e : r.exclude_names) w.bytes<char>(e);
  w.bytes<char>(r.active_days);
  w.bytes<char>(r.active_timeslot);
  w.u16(r.netmail_flags);
  w.bytes<uint8_t>(r.reserved_tail);
  return out;
}

ConfigRecord decode_config(std::string_view bytes) {
  return decode_config(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

ConfigRecord decode_config(std::span<const uint8_t> bytes) {
  // A short file fills only the front of the record; the rest reads as zero.
  std::array<uint8_t, kConfigRecordSize> block{};
  if (!bytes.empty()) {
    std::memcpy(block.data(), bytes.data(), std::min(bytes.size(), block.size()));
  }
  ConfigRecord r;
  ByteParser p(block);
  p.bytes<uint8_t>(r.reserved_lead);
  r.version_major = p.i16();
  r.version_minor = p.i16();
  p.bytes<char>(r.netmail_path);
  p.bytes<char>(r.logging_file);
  p.bytes<char>(r.semaphore_path);
  p.bytes<char>(r.deputy_name);
  p.bytes<char>(r.deputy_address);
  for (auto& e : r.include_names) p.bytes<char>(e);
  for (auto& e : r.exclude_names) p.bytes<char>(e);
  p.bytes<char>(r.active_days);
  p.bytes<char>(r.active_timeslot);
  r.netmail_flags = p.u16();
  p.bytes<uint8_t>(r.reserved_tail);
  return r;
}

int16_t config_version_code(const ConfigRecord& r) {
  return static_cast<int16_t>(100 * r.version_major + r.version_minor);
}

int16_t name_count(const std::array<NameEntry, kNameListEntries>& list) {
  int16_t n = 0;
  while (n < kNameListEntries && list[n][0] != '\0') ++n;
  return n;
}

std::string field_text(std::span<const char> field) {
  auto end = std::find(field.begin(), field.end(), '\0');
  return std::string(field.begin(), end);
}

void set_field_text(std::span<char> field, std::string_view text) {
  if (field.empty()) return;
  size_t n = std::min(text.size(), field.size() - 1);
  if (n > 0) std::memcpy(field.data(), text.data(), n);
  field[n] = '\0';
}

}  // namespace mailpal
