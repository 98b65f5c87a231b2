#include "forwarder/startup.h"

#include <array>
#include <cstdint>

#include "common/config_record.h"
#include "common/text.h"
#include "forwarder/check.h"

namespace mailpal {

namespace {

constexpr std::string_view kBannerTitle =
    "MAIL-PALER \xF9 Version 3.40 \xF9 Compiled 7-Aug-94 at 15:30\n";
constexpr std::string_view kBannerNotice =
    "Netmail forwarder for the deputy sysop \xF9 Mail-Pal project \xF9 No warranty\n";

// The record's block of the file, fewer bytes for a shorter file. False when the file cannot
// be opened or read (a folder of that name, say), so the caller looks on.
bool read_config_block(Disk& disk, const std::string& path, std::string& bytes) {
  auto block = read_prefix(disk, path, kConfigRecordSize);
  if (!block.ok()) return false;
  bytes = std::move(*block);
  return true;
}

// The configuration file in the folder that MAILPAL names, if it is set; its path when it was
// read.
std::optional<std::string> read_config_in_env_dir(Services& services, const std::string& name,
                                                  std::string& bytes) {
  auto dir = services.env.get("MAILPAL");
  if (!dir) return std::nullopt;
  std::string path = *dir;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  if (!read_config_block(services.disk, path, bytes)) return std::nullopt;
  return path;
}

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

}  // namespace

std::optional<int> answer_help_or_version(const std::vector<std::string>& args,
                                          Console& console) {
  bool help = false, version = false;
  for (const std::string& arg : args) {
    help = help || arg == "--help" || arg == "-h";
    version = version || arg == "--version";
  }
  if (help) {
    console.out(kMailpalUsage);
  } else if (version) {
    console.out(kMailpalVersion);
  } else {
    return std::nullopt;
  }
  return 0;
}

bool parse_options(const std::vector<std::string>& args, ForwarderState& state, Console& console) {
  state.quiet_mode = false;
  state.debug_mode = false;
  for (const std::string& arg : args) {
    if (arg == "--check") state.check_mode = true;
    if (arg.empty() || arg[0] != '/') continue;
    const char letter = arg.size() > 1 ? ascii_upper(arg.substr(1, 1))[0] : '\0';
    switch (letter) {
      case 'C':
        // The third character separates and is skipped whatever it is; a bare /C leaves an
        // empty name, which is then not found.
        state.config_file_name = arg.size() > 3 ? arg.substr(3) : std::string();
        break;
      case 'D':
        state.debug_mode = true;
        break;
      case 'Q':
        state.quiet_mode = true;
        break;
      default:
        console.out("Unknow flag specified\n");
        return false;
    }
  }
  return true;
}

void show_banner(Console& console) {
  console.screen_clear();
  console.screen_colour(14);
  console.screen_write(kBannerTitle);
  console.screen_colour(11);
  console.screen_write(kBannerNotice);
  console.screen_colour(7);
}

void parse_time_slot(std::string_view text, int16_t& start_minute, int16_t& end_minute) {
  int16_t start_hour = 0, start_min = 0, end_hour = 0, end_min = 0;
  const std::array<char, 3> separators = {':', '-', ':'};
  std::array<int16_t*, 4> targets = {&start_hour, &start_min, &end_hour, &end_min};
  scan_pattern(text, separators, targets);
  // Signed 16-bit arithmetic and no range check: 1:75 is minute 135.
  start_minute = static_cast<int16_t>(60 * start_hour + start_min);
  end_minute = static_cast<int16_t>(60 * end_hour + end_min);
}

std::optional<ConfigSource> read_configuration(ForwarderState& state, Services& services) {
  std::string bytes;
  std::optional<std::string> used;
  if (read_config_block(services.disk, state.config_file_name, bytes)) {
    used = state.config_file_name;
  } else {
    used = read_config_in_env_dir(services, state.config_file_name, bytes);
  }
  if (!used) return std::nullopt;

  ConfigRecord& config = state.config;
  config = decode_config(bytes);
  state.netmail = NetmailFolder(field_text(config.netmail_path));
  state.include_count = name_count(config.include_names);
  state.exclude_count = name_count(config.exclude_names);
  // Strictly: a typo read leniently sends the copies to another node.
  const FidoAddressParse deputy = parse_fido_address(field_text(config.deputy_address));
  state.deputy_fido_address = deputy.address;
  state.deputy_address_problem = deputy.problem;
  parse_time_slot(field_text(config.active_timeslot), state.slot_start_minute,
                  state.slot_end_minute);
  ConfigSource source{*used, field_text(config.logging_file)};
  // The substituted path is stored back in the 40-byte field, cut to 39 characters if the
  // task number made it longer, so every later use sees the field as it stands.
  set_field_text(config.logging_file,
                 expand_task_path(source.stored_logging_file, services.env.get("TASK")));
  return source;
}

bool load_configuration(ForwarderState& state, Services& services) {
  Console& console = services.console;
  if (!state.quiet_mode) {
    state.config_file_name = ascii_upper(state.config_file_name);
    console.out("\xFE Using : " + state.config_file_name + "\n");
    console.out("\xFE Reading configuration file\n");
  }

  if (!read_configuration(state, services)) {
    console.err("\xFE Can't find " + state.config_file_name + "\n");
    return false;
  }

  const ConfigRecord& config = state.config;
  if (config_version_code(config) != kConfigVersionCode) {
    console.err("\xFE Wrong version " + std::to_string(config.version_major) + "." +
                std::to_string(config.version_minor) + " of MAILPAL.CFG\n");
    console.err("\xFE Please run PALSETUP\n");
    return false;
  }
  // An empty folder path would put our files into the host's root folder (as root, the run
  // created and deleted /fdnoscan.now and scanned /). An empty log path means no log.
  if (auto field = empty_path_field(state)) {
    console.err("\xFE The " + std::string(*field) + " of MAILPAL.CFG is empty\n");
    console.err("\xFE Please run PALSETUP\n");
    return false;
  }
  if (!state.deputy_address_problem.empty()) {
    console.err("\xFE The deputy's address \"" + field_text(config.deputy_address) +
                "\" in MAILPAL.CFG is no address: " + state.deputy_address_problem + "\n");
    console.err("\xFE Please run PALSETUP\n");
    return false;
  }
  return true;
}

std::optional<std::string_view> empty_path_field(const ForwarderState& state) {
  if (state.netmail.path().empty()) return "netmail path";
  if (field_text(state.config.semaphore_path).empty()) return "semaphore path";
  return std::nullopt;
}

std::optional<int> start_up(const std::vector<std::string>& args, ForwarderState& state,
                            Services& services) {
  if (auto answered = answer_help_or_version(args, services.console)) return answered;
  if (!parse_options(args, state, services.console)) return 1;
  if (state.check_mode) return check_configuration(state, services);
  if (!state.quiet_mode) show_banner(services.console);
  if (!load_configuration(state, services)) return 1;
  return std::nullopt;
}

}  // namespace mailpal
