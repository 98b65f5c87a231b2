#include "forwarder/check.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/config_record.h"
#include "forwarder/forwarded_record.h"
#include "forwarder/netmail_folder.h"
#include "platform/clock.h"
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

FolderLook look_at_folder(Disk& disk, const SettingsPath& path) {
  FolderLook look;
  if (path.empty()) return look;
  look.host = path.host;
  look.exists = disk.exists(path.dos);
  if (!look.exists) return look;
  look.is_folder = disk.find(dos_join(path.dos, "*")).ok();
  look.writable = look.is_folder && disk.can_write_in(path.dos);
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

LogLook look_at_log(Disk& disk, const SettingsPath& path) {
  LogLook look;
  if (path.empty()) return look;
  look.host = path.host;
  look.exists = disk.exists(path.dos);
  if (look.exists) {
    look.writable = disk.writable(path.dos);
  } else {
    std::string folder = split_dos_pattern(path.dos).folder;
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

Opening slot_opening(const Settings& settings) {
  return {std::max(settings.slot_start_minute + 1, 0),
          std::min(settings.slot_end_minute - 1, kLastMinute)};
}

int active_day_count(const Settings& settings) {
  const auto& days = settings.active_days;
  return static_cast<int>(std::count(days.begin(), days.end(), true));
}

// The active days as runs of days: "Mon-Fri", "Mon, Wed-Fri", "every day", "no day".
std::string day_words(const Settings& settings) {
  const auto& active = settings.active_days;
  if (active_day_count(settings) == 7) return "every day";
  std::string words;
  for (int day = 0; day < 7; ++day) {
    if (!active[static_cast<size_t>(day)]) continue;
    int end = day;
    while (end + 1 < 7 && active[static_cast<size_t>(end + 1)]) ++end;
    if (!words.empty()) words += ", ";
    words += kDayNames[static_cast<size_t>(day)];
    if (end > day) words += std::string("-") + kDayNames[static_cast<size_t>(end)];
    day = end;
  }
  return words.empty() ? "no day" : words;
}

// The seven marks as stored; a byte that is not printable shows as ".".
std::string day_marks(const Settings& settings) {
  std::string marks;
  for (const char c : settings.day_marks) marks += (c > ' ' && c < 0x7F) ? c : '.';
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
std::string parsed_address(const Settings& settings) {
  if (!settings.deputy_address_problem.empty()) {
    return "no address: " + settings.deputy_address_problem;
  }
  const std::string& domain = settings.deputy_domain;
  return "read as " + fido_address_text(settings.deputy_address) +
         (domain.empty() ? "" : "@" + domain);
}

void add_folder_problems(std::vector<std::string>& problems, const char* what,
                         const SettingsPath& path, const FolderLook& look, const char* effect) {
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
                       const NameRules& rules) {
  for (const NameRules::Ignored& name : rules.ignored) {
    problems.push_back(std::string(which) + " name " + std::to_string(name.entry) + " (" +
                       name.name + ") is ignored: it comes after the empty entry " +
                       std::to_string(rules.count() + 1));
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
// How many forwards --list shows.
constexpr size_t kListed = 50;

// A moment as the run's console shows it (Www Mmm dd hh:mm:ss yyyy), local time.
std::string when_text(Clock& clock, int64_t sec) {
  std::string text = date_text(clock.local(sec));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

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

void show_names(Report& report, std::string_view label, const NameRules& rules) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < rules.names.size(); ++i) {
    lines.push_back(std::to_string(i + 1) + " " + rules.names[i]);
  }
  for (const NameRules::Ignored& name : rules.ignored) {
    lines.push_back(std::to_string(name.entry) + " " + name.name + " (ignored: entry " +
                    std::to_string(rules.count() + 1) + " is empty)");
  }
  if (lines.empty()) lines.push_back("none");
  report.line(label, lines[0]);
  for (size_t i = 1; i < lines.size(); ++i) report.more(lines[i]);
}

// The settings of the configuration the options name; nothing, once that is said, where it
// cannot be found.
std::optional<LoadedSettings> load_named_settings(const ForwarderState& state,
                                                  Services& services) {
  auto loaded = load_settings(state.options.config_file_name, services.disk, services.env);
  if (!loaded) services.console.err("\xFE Can't find " + state.options.config_file_name + "\n");
  return loaded;
}

}  // namespace

std::vector<std::string> configuration_problems(const Settings& settings, Disk& disk) {
  std::vector<std::string> problems;
  if (!settings.version_ok) {
    problems.push_back("the record is of version " + std::to_string(settings.version_major) + "." +
                       std::to_string(settings.version_minor) +
                       ", not 3.40: a run refuses it (run palsetup)");
  }
  add_folder_problems(problems, "netmail", settings.netmail, look_at_folder(disk, settings.netmail),
                      "no copy and no run timestamp can be written");
  add_folder_problems(problems, "semaphore", settings.semaphores,
                      look_at_folder(disk, settings.semaphores),
                      "the mailer is neither held off nor asked to send the copies");
  if (!settings.log.empty()) {
    LogLook look = look_at_log(disk, settings.log);
    if (!look.writable) {
      problems.push_back("the log file " + look.host +
                         " cannot be written: forwards are not logged and the mailer is not "
                         "asked to send the copies");
    }
  }
  if (settings.deputy_name.empty()) problems.push_back("the deputy's name is empty");
  if (!settings.deputy_address_problem.empty()) {
    problems.push_back("the deputy's address \"" + settings.deputy_address_text +
                       "\" is no address (" + settings.deputy_address_problem +
                       "): a run refuses to start (run palsetup)");
  }
  if (slot_opening(settings).never()) {
    const std::string& slot = settings.time_slot;
    problems.push_back(slot.find_first_not_of(' ') == std::string::npos
                           ? std::string("the time slot is empty: a run never works")
                           : "the time slot " + slot +
                                 " never opens: no minute lies strictly between its start and its end");
  }
  if (active_day_count(settings) == 0) problems.push_back("no day is active: a run never works");
  if (settings.include.count() == 0) problems.push_back("no include name: nothing is forwarded");
  add_ignored_names(problems, "include", settings.include);
  add_ignored_names(problems, "exclude", settings.exclude);
  return problems;
}

int list_forwards(const ForwarderState& state, Services& services) {
  Disk& disk = services.disk;
  auto loaded = load_named_settings(state, services);
  if (!loaded) return 1;
  const NetmailFolder folder(loaded->settings.netmail.dos);
  auto recent = ForwardedRecord::recent(disk, folder.record_file(), kListed,
                                        services.clock.now().sec);
  if (!recent.ok()) {
    if (recent.error().not_found()) {
      services.console.out("\xFE No message forwarded yet\n");
      return 0;
    }
    services.console.err("\xFE CAN'T READ THE RECORD OF FORWARDED MESSAGES " +
                         disk.host_name(folder.record_file()) + ": " + recent.error().reason +
                         "\n");
    return 1;
  }
  if (recent->empty()) services.console.out("\xFE No message forwarded yet\n");
  for (const ForwardedEntry& e : *recent) {
    services.console.out(when_text(services.clock, e.when) + "  message " +
                         std::to_string(e.number) + ", copy " + std::to_string(e.copy) +
                         ", from " + field_text(e.fromUserName) + ": " + field_text(e.subject) +
                         "\n");
  }
  return 0;
}

int check_configuration(const ForwarderState& state, Services& services) {
  Disk& disk = services.disk;
  auto loaded = load_named_settings(state, services);
  if (!loaded) return 1;
  const Settings& settings = loaded->settings;
  Report report(services.console);
  report.line("Configuration file", disk.host_name(loaded->path));
  report.line("Record version", std::to_string(settings.version_major) + "." +
                                     std::to_string(settings.version_minor));

  auto show_folder = [&](std::string_view label, const SettingsPath& path) {
    if (path.empty()) {
      report.line(label, "(empty)");
      return;
    }
    FolderLook look = look_at_folder(disk, path);
    report.line(label, path.dos);
    report.more(look.host + ": " + folder_state(look));
  };
  show_folder("Netmail folder", settings.netmail);
  show_folder("Semaphore folder", settings.semaphores);
  if (settings.log_stored.empty()) {
    report.line("Log file", "(empty: no log)");
  } else {
    report.line("Log file", settings.log_stored);
    if (settings.log.dos != settings.log_stored) report.more("with TASK: " + settings.log.dos);
    if (!settings.log.empty()) {
      LogLook look = look_at_log(disk, settings.log);
      report.more(look.host + ": " + log_state(look));
    }
  }

  report.line("Deputy", settings.deputy_name);
  report.line("Deputy address",
              settings.deputy_address_text + ", " + parsed_address(settings));
  show_names(report, "Include names", settings.include);
  show_names(report, "Exclude names", settings.exclude);
  report.line("Copy flags", flag_words(settings.copy_flags));
  report.line("Active days", day_words(settings) + " (" + day_marks(settings) + ")");
  report.line("Time slot", settings.time_slot + ", minutes " +
                               std::to_string(settings.slot_start_minute) + " to " +
                               std::to_string(settings.slot_end_minute));
  const Opening opening = slot_opening(settings);
  const int days = active_day_count(settings);
  if (opening.never() || days == 0) {
    report.line("Runs", "never");
  } else {
    report.line("Runs", clock_text(opening.first) + " to " + clock_text(opening.last) +
                            (days == 7 ? " " : " on ") + day_words(settings));
  }

  // What the runs in this folder left: the last run's mark and what the record of forwarded
  // messages holds.
  if (!settings.netmail.empty()) {
    const NetmailFolder folder(settings.netmail.dos);
    auto last = disk.mtime(folder.timestamp_file());
    report.line("Last run", last.ok() ? when_text(services.clock, last->sec)
                                      : std::string("none yet (no MAILPAL.TIM)"));
    ForwardedRecord record(folder.record_file());
    Status read = record.load(disk, services.clock.now().sec);
    if (!read.ok()) {
      report.line("Forwarded", read.error().not_found() ? "none recorded yet"
                                                        : "record unreadable: " + read.error().reason);
    } else if (record.count() == 0) {
      report.line("Forwarded", "none recorded yet");
    } else {
      report.line("Forwarded", std::to_string(record.count()) + " messages recorded since " +
                                   when_text(services.clock, *record.oldest()));
    }
  }

  const std::vector<std::string> problems = configuration_problems(settings, disk);
  report.line("Problems", problems.empty() ? "none" : std::to_string(problems.size()));
  for (const std::string& p : problems) services.console.out(wrapped("  - ", p));
  return problems.empty() ? 0 : 1;
}

}  // namespace mailpal
