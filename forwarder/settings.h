// The configuration as a run uses it: read from MAILPAL.CFG once at start-up into plain values,
// so the rest of the forwarder never looks at a field of the record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "common/fido_address.h"
#include "platform/disk.h"
#include "platform/environment.h"

namespace mailpal {

// A path of the record: the DOS path the run hands the disk, and where it leads on this host.
struct SettingsPath {
  std::string dos;
  std::string host;
  bool empty() const { return dos.empty(); }
};

// An include or exclude list. Only the leading entries up to the first empty one are used; the
// names after it are kept apart so that the check can name them.
struct NameRules {
  struct Ignored {
    int entry = 0;  // counted from 1
    std::string name;
  };
  std::vector<std::string> names;  // as stored
  std::vector<std::string> upper;  // the same upper-cased, as messages are compared with them
  std::vector<Ignored> ignored;
  int16_t count() const { return static_cast<int16_t>(names.size()); }
};

struct Settings {
  int16_t version_major = 0;
  int16_t version_minor = 0;
  bool version_ok = false;  // the layout this forwarder reads (3.40, checked on the sum)
  SettingsPath netmail;
  SettingsPath semaphores;
  std::string log_stored;  // the log path as stored, before the task number
  SettingsPath log;        // with the task number put in; empty for no log
  std::string deputy_name;
  std::string deputy_address_text;  // as stored, domain and all: a copy's note quotes it
  FidoAddress deputy_address;       // all 0 unless the text is an address
  std::string deputy_domain;        // after "@"; a run does not use it
  std::string deputy_address_problem;  // why the text is no address; a run refuses to start
  NameRules include;
  NameRules exclude;
  std::array<bool, 7> active_days{};  // Monday first
  std::string day_marks;              // the seven marks as stored
  std::string time_slot;              // as stored
  int16_t slot_start_minute = 0;
  int16_t slot_end_minute = 0;
  uint16_t copy_flags = 0;
};

// The slot minutes from "hh:mm-hh:mm"; numbers that are not there count as 0.
void parse_time_slot(std::string_view text, int16_t& start_minute, int16_t& end_minute);

// The settings of a record: TASK goes into the log path, the disk says where paths lead.
Settings read_settings(const ConfigRecord& record, const Environment& env, Disk& disk);

// Finds the configuration under name, else in the folder that MAILPAL names, and reads it.
// Nothing when neither place gives a file. Prints nothing.
struct LoadedSettings {
  std::string path;  // the DOS path the record was read from
  Settings settings;
};
std::optional<LoadedSettings> load_settings(const std::string& name, Disk& disk,
                                            const Environment& env);

}  // namespace mailpal
