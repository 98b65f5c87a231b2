#include "forwarder/settings.h"

#include <span>

#include "common/text.h"
#include "platform/dos/dos_path.h"

namespace mailpal {

namespace {

// Reads "%d" at pos, skipping leading white space as "%d" does. Advances pos past the number.
bool scan_number(std::string_view text, size_t& pos, int16_t& out) {
  auto n = scan_int(text.substr(pos));
  if (!n) return false;
  out = static_cast<int16_t>(n->value);  // a 16-bit int, as the record's numbers are
  pos += n->length;
  return true;
}

bool scan_literal(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// Reads numbers separated by the given literals, as a scanf pattern "%d<sep>%d<sep>..." does:
// stops at the first mismatch and leaves the numbers not read as they were.
int scan_pattern(std::string_view text, std::span<const char> separators,
                 std::span<int16_t*> targets) {
  size_t pos = 0;
  int read = 0;
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i > 0 && !scan_literal(text, pos, separators[i - 1])) break;
    if (!scan_number(text, pos, *targets[i])) break;
    ++read;
  }
  return read;
}

SettingsPath path_of(std::string dos, Disk& disk) {
  SettingsPath path{std::move(dos), {}};
  if (!path.empty()) path.host = disk.host_name(path.dos);
  return path;
}

NameRules rules_of(const std::array<NameEntry, kNameListEntries>& list) {
  NameRules rules;
  const int count = name_count(list);
  for (int i = 0; i < kNameListEntries; ++i) {
    std::string name = field_text(list[static_cast<size_t>(i)]);
    if (i < count) {
      rules.upper.push_back(ascii_upper(name));
      rules.names.push_back(std::move(name));
    } else if (!name.empty()) {
      rules.ignored.push_back({i + 1, std::move(name)});
    }
  }
  return rules;
}

// The record's block of the file, fewer bytes for a shorter file. False when the file cannot
// be opened or read (a folder of that name, say), so the caller looks on.
bool read_config_block(Disk& disk, const std::string& path, std::string& bytes) {
  auto block = read_prefix(disk, path, kConfigRecordSize);
  if (!block.ok()) return false;
  bytes = std::move(*block);
  return true;
}

}  // namespace

void parse_time_slot(std::string_view text, int16_t& start_minute, int16_t& end_minute) {
  int16_t start_hour = 0, start_min = 0, end_hour = 0, end_min = 0;
  const std::array<char, 3> separators = {':', '-', ':'};
  std::array<int16_t*, 4> targets = {&start_hour, &start_min, &end_hour, &end_min};
  scan_pattern(text, separators, targets);
  // Signed 16-bit arithmetic and no range check: 1:75 is minute 135.
  start_minute = static_cast<int16_t>(60 * start_hour + start_min);
  end_minute = static_cast<int16_t>(60 * end_hour + end_min);
}

Settings read_settings(const ConfigRecord& record, const Environment& env, Disk& disk) {
  Settings s;
  s.version_major = record.version_major;
  s.version_minor = record.version_minor;
  s.version_ok = config_version_code(record) == kConfigVersionCode;
  s.netmail = path_of(field_text(record.netmail_path), disk);
  s.semaphores = path_of(field_text(record.semaphore_path), disk);
  s.log_stored = field_text(record.logging_file);
  // The path with the task number stays within the record's field (39 characters), as the
  // DOS program kept it there.
  std::string log = expand_task_path(s.log_stored, env.get("TASK"));
  if (log.size() >= record.logging_file.size()) log.resize(record.logging_file.size() - 1);
  s.log = path_of(std::move(log), disk);
  s.deputy_name = field_text(record.deputy_name);
  s.deputy_address_text = field_text(record.deputy_address);
  // Strictly: a typo read leniently sends the copies to another node.
  FidoAddressParse deputy = parse_fido_address(s.deputy_address_text);
  s.deputy_address = deputy.address;
  s.deputy_domain = std::move(deputy.domain);
  s.deputy_address_problem = std::move(deputy.problem);
  s.include = rules_of(record.include_names);
  s.exclude = rules_of(record.exclude_names);
  for (size_t day = 0; day < s.active_days.size(); ++day) {
    s.active_days[day] = record.active_days[day] == 'X';
    s.day_marks += record.active_days[day];
  }
  s.time_slot = field_text(record.active_timeslot);
  parse_time_slot(s.time_slot, s.slot_start_minute, s.slot_end_minute);
  s.copy_flags = record.netmail_flags;
  return s;
}

std::optional<LoadedSettings> load_settings(const std::string& name, Disk& disk,
                                            const Environment& env) {
  std::string bytes;
  std::optional<std::string> used;
  if (read_config_block(disk, name, bytes)) {
    used = name;
  } else if (auto dir = env.get("MAILPAL")) {
    std::string path = dos_join(*dir, name);
    if (read_config_block(disk, path, bytes)) used = std::move(path);
  }
  if (!used) return std::nullopt;
  return LoadedSettings{*used, read_settings(decode_config(bytes), env, disk)};
}

}  // namespace mailpal
