#include "forwarder/check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/config_record.h"
#include "forwarder/startup.h"
#include "platform/dos/dos_path.h"

namespace mailpal {

namespace {

constexpr std::array<const char*, 7> kDayNames = {"Mon", "Tue", "Wed", "Thu",
                                                  "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 6> kFlagNames = {"Crash", "Direct",  "Hold",
                                                   "Local", "Private", "Kill"};
constexpr int kLastMinute = 24 * 60 - 1;
constexpr size_t kLabelWidth = 18;
constexpr size_t kReportWidth = 79;

// What a folder path finds on this host.
struct FolderLook {
  std::string host;
  bool exists = false;
  bool is_folder = false;
  bool writable = false;
};

FolderLook look_at_folder(Disk& disk, const std::string& path) {
  FolderLook look;
  if (path.empty()) return look;
  look.host = disk.host_name(path);
  look.exists = disk.exists(path);
  if (!look.exists) return look;
  look.is_folder = disk.find(path + "\\*").ok();
  look.writable = look.is_folder && disk.can_write_in(path);
  return look;
}

std::string folder_state(const FolderLook& look) {
  if (!look.exists) return "missing";
  if (!look.is_folder) return "not a folder";
  return look.writable ? "exists, writable" : "exists, not writable";
}

// What the log path (after the task number) finds: the run's own write test for a file that
// is there, whether its folder takes a new file for one that is not.
struct LogLook {
  std::string host;
  bool exists = false;
  bool writable = false;
};

LogLook look_at_log(Disk& disk, const std::string& path) {
  LogLook look;
  if (path.empty()) return look;
  look.host = disk.host_name(path);
  look.exists = disk.exists(path);
  if (look.exists) {
    look.writable = disk.writable(path);
  } else {
    std::string folder = split_dos_pattern(path).folder;
    look.writable = disk.can_write_in(folder.empty() ? std::string(".") : folder);
  }
  return look;
}

std::string log_state(const LogLook& look) {
  if (look.exists) return look.writable ? "exists, writable" : "exists, read-only";
  return look.writable ? "missing, the first run creates it" : "missing, and cannot be created";
}

std::string two_digits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

std::string clock_text(int minute) { return two_digits(minute / 60) + ":" + two_digits(minute % 60); }

// The minutes of the day at which a run works: strictly inside the slot.
struct Opening {
  int first = 0;
  int last = 0;
  bool never() const { return first > last; }
};

Opening slot_opening(const ForwarderState& state) {
  return {std::max(state.slot_start_minute + 1, 0), std::min(state.slot_end_minute - 1, kLastMinute)};
}

bool day_active(const ConfigRecord& config, int day) {
  return config.active_days[static_cast<size_t>(day)] == 'X';
}

// The active days as runs of days: "Mon-Fri", "Mon, Wed-Fri", "every day", "no day".
std::string day_words(const ConfigRecord& config) {
  std::string words;
  int count = 0;
  for (int day = 0; day < 7; ++day) {
    if (!day_active(config, day)) continue;
    int end = day;
    while (end + 1 < 7 && day_active(config, end + 1)) ++end;
    if (!words.empty()) words += ", ";
    words += kDayNames[static_cast<size_t>(day)];
    if (end > day) words += std::string("-") + kDayNames[static_cast<size_t>(end)];
    count += end - day + 1;
    day = end;
  }
  if (count == 7) return "every day";
  return words.empty() ? "no day" : words;
}

// The seven marks as stored; a byte that is not printable shows as ".".
std::string day_marks(const ConfigRecord& config) {
  std::string marks;
  for (int day = 0; day < 7; ++day) {
    const char c = config.active_days[static_cast<size_t>(day)];
    marks += (c > ' ' && c < 0x7F) ? c : '.';
  }
  return marks;
}

std::string flag_words(uint16_t flags) {
  std::string words;
  uint16_t others = flags;
  for (size_t i = 0; i < kFlagBits.size(); ++i) {
    if ((flags & kFlagBits[i]) == 0) continue;
    if (!words.empty()) words += ' ';
    words += kFlagNames[i];
    others = static_cast<uint16_t>(others & ~kFlagBits[i]);
  }
  if (others != 0) words += std::string(words.empty() ? "" : " ") + "other bits";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%04X", flags);
  return (words.empty() ? std::string("none") : words) + " (" + hex + ")";
}

// The deputy's address as a run reads it, with the domain (which a run does not use) after
// "@"; or why a run refuses it.
std::string parsed_address(const ForwarderState& state) {
  const FidoAddressParse p = parse_fido_address(field_text(state.config.deputy_address));
  if (!p.ok()) return "no address: " + p.problem;
  return "read as " + fido_address_text(p.address) + (p.domain.empty() ? "" : "@" + p.domain);
}

// Entry numbers (from 1) of the names that follow the first empty entry, which no run uses.
std::vector<int> ignored_entries(const std::array<NameEntry, kNameListEntries>& list, int count) {
  std::vector<int> out;
  for (int i = count + 1; i < kNameListEntries; ++i) {
    if (list[static_cast<size_t>(i)][0] != '\0') out.push_back(i + 1);
  }
  return out;
}

void add_folder_problems(std::vector<std::string>& problems, const char* what,
                         const std::string& path, const FolderLook& look, const char* effect) {
  if (path.empty()) {
    problems.push_back(std::string("the ") + what + " path is empty: a run refuses to start");
  } else if (!look.exists) {
    problems.push_back(std::string("the ") + what + " folder " + look.host + " does not exist: " +
                       effect);
  } else if (!look.is_folder) {
    problems.push_back(std::string("the ") + what + " folder " + look.host +
                       " is not a folder: " + effect);
  } else if (!look.writable) {
    problems.push_back(std::string("the ") + what + " folder " + look.host +
                       " is not writable: " + effect);
  }
}

void add_ignored_names(std::vector<std::string>& problems, const char* which,
                       const std::array<NameEntry, kNameListEntries>& list, int count) {
  for (int entry : ignored_entries(list, count)) {
    problems.push_back(std::string(which) + " name " + std::to_string(entry) + " (" +
                       field_text(list[static_cast<size_t>(entry - 1)]) +
                       ") is ignored: it comes after the empty entry " +
                       std::to_string(count + 1));
  }
}

// text after lead, broken at blanks into lines of at most kReportWidth characters, the further
// lines indented as far as lead; a word longer than a line stays whole.
std::string wrapped(const std::string& lead, std::string_view text) {
  std::string out = lead;
  size_t column = lead.size();
  bool first_word = true;
  while (!text.empty()) {
    size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!first_word && column + 1 + word.size() > kReportWidth) {
      out += "\n" + std::string(lead.size(), ' ');
      column = lead.size();
    } else if (!first_word) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first_word = false;
  }
  return out + "\n";
}

// Prints "label: value" with the label in its column, and further lines under the value.
class Report {
 public:
  explicit Report(Console& console) : console_(console) {}
  void line(std::string_view label, const std::string& value) {
    std::string text(label);
    text.resize(std::max(kLabelWidth, text.size()), ' ');
    console_.out(text + ": " + value + "\n");
  }
  void more(const std::string& value) {
    console_.out(std::string(kLabelWidth + 2, ' ') + value + "\n");
  }

 private:
  Console& console_;
};

void show_names(Report& report, std::string_view label,
                const std::array<NameEntry, kNameListEntries>& list, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(std::to_string(i + 1) + " " + field_text(list[static_cast<size_t>(i)]));
  }
  for (int entry : ignored_entries(list, count)) {
    lines.push_back(std::to_string(entry) + " " + field_text(list[static_cast<size_t>(entry - 1)]) +
                    " (ignored: entry " + std::to_string(count + 1) + " is empty)");
  }
  if (lines.empty()) lines.push_back("none");
  report.line(label, lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) report.more(lines[i]);
}

}  // namespace

std::vector<std::string> configuration_problems(const ForwarderState& state, Disk& disk) {
  const ConfigRecord& config = state.config;
  std::vector<std::string> problems;
  if (config_version_code(config) != kConfigVersionCode) {
    problems.push_back("the record is of version " + std::to_string(config.version_major) + "." +
                       std::to_string(config.version_minor) +
                       ", not 3.40: a run refuses it (run palsetup)");
  }
  const std::string& netmail = state.netmail.path();
  add_folder_problems(problems, "netmail", netmail, look_at_folder(disk, netmail),
                      "no copy and no run timestamp can be written");
  const std::string sema = field_text(config.semaphore_path);
  add_folder_problems(problems, "semaphore", sema, look_at_folder(disk, sema),
                      "the mailer is neither held off nor asked to send the copies");
  const std::string log = field_text(config.logging_file);
  if (!log.empty()) {
    LogLook look = look_at_log(disk, log);
    if (!look.writable) {
      problems.push_back("the log file " + look.host +
                         " cannot be written: forwards are not logged and the mailer is not "
                         "asked to send the copies");
    }
  }
  if (field_text(config.deputy_name).empty()) problems.push_back("the deputy's name is empty");
  if (!state.deputy_address_problem.empty()) {
    problems.push_back("the deputy's address \"" + field_text(config.deputy_address) +
                       "\" is no address (" + state.deputy_address_problem +
                       "): a run refuses to start (run palsetup)");
  }
  if (slot_opening(state).never()) {
    const std::string slot = field_text(config.active_timeslot);
    problems.push_back(slot.find_first_not_of(' ') == std::string::npos
                           ? std::string("the time slot is empty: a run never works")
                           : "the time slot " + slot +
                                 " never opens: no minute lies strictly between its start and its end");
  }
  bool any_day = false;
  for (int day = 0; day < 7; ++day) any_day = any_day || day_active(config, day);
  if (!any_day) problems.push_back("no day is active: a run never works");
  if (state.include_count == 0) problems.push_back("no include name: nothing is forwarded");
  add_ignored_names(problems, "include", config.include_names, state.include_count);
  add_ignored_names(problems, "exclude", config.exclude_names, state.exclude_count);
  return problems;
}

int check_configuration(ForwarderState& state, Services& services) {
  Disk& disk = services.disk;
  auto source = read_configuration(state, services);
  if (!source) {
    services.console.err("\xFE Can't find " + state.config_file_name + "\n");
    return 1;
  }
  const ConfigRecord& config = state.config;
  Report report(services.console);
  report.line("Configuration file", disk.host_name(source->path));
  report.line("Record version",
              std::to_string(config.version_major) + "." + std::to_string(config.version_minor));

  auto show_folder = [&](std::string_view label, const std::string& path) {
    if (path.empty()) {
      report.line(label, "(empty)");
      return;
    }
    FolderLook look = look_at_folder(disk, path);
    report.line(label, path);
    report.more(look.host + ": " + folder_state(look));
  };
  show_folder("Netmail folder", state.netmail.path());
  show_folder("Semaphore folder", field_text(config.semaphore_path));
  const std::string log = field_text(config.logging_file);
  if (source->stored_logging_file.empty()) {
    report.line("Log file", "(empty: no log)");
  } else {
    report.line("Log file", source->stored_logging_file);
    if (log != source->stored_logging_file) report.more("with TASK: " + log);
    if (!log.empty()) {
      LogLook look = look_at_log(disk, log);
      report.more(look.host + ": " + log_state(look));
    }
  }

  report.line("Deputy", field_text(config.deputy_name));
  report.line("Deputy address",
              field_text(config.deputy_address) + ", " + parsed_address(state));
  show_names(report, "Include names", config.include_names, state.include_count);
  show_names(report, "Exclude names", config.exclude_names, state.exclude_count);
  report.line("Copy flags", flag_words(config.netmail_flags));
  report.line("Active days", day_words(config) + " (" + day_marks(config) + ")");
  report.line("Time slot", field_text(config.active_timeslot) + ", minutes " +
                               std::to_string(state.slot_start_minute) + " to " +
                               std::to_string(state.slot_end_minute));
  const Opening opening = slot_opening(state);
  const std::string days = day_words(config);
  if (opening.never() || days == "no day") {
    report.line("Runs", "never");
  } else {
    report.line("Runs", clock_text(opening.first) + " to " + clock_text(opening.last) +
                            (days == "every day" ? " " : " on ") + days);
  }

  const std::vector<std::string> problems = configuration_problems(state, disk);
  report.line("Problems", problems.empty() ? "none" : std::to_string(problems.size()));
  for (const std::string& p : problems) services.console.out(wrapped("  - ", p));
  return problems.empty() ? 0 : 1;
}

}  // namespace mailpal
