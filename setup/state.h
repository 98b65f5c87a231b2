// The setup program's state for one run: the record being edited, the file it came from, the
// six flag switches over netmail_flags, the all-days state of the days editor, the windows
// that stay open and the menus with what they remember. Created once per run and passed
// down, together with the services the run talks through.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "common/config_record.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "setup/toolkit/toolkit.h"

namespace mailpal {

// Main-menu values; the exclude list has 4 and the include list 5, against the order of rows.
enum class MainMenuValue : int {
  kSystemPaths = 1,
  kDeputyName = 2,
  kDeputyAddress = 3,
  kExcludeNames = 4,
  kIncludeNames = 5,
  kNetmailFlags = 6,
  kActiveDays = 7,
  kActiveTimeslot = 8,
  kAbout = 9,
  kQuitSave = 10,
  kQuitAbort = 11,
};

inline MenuDefinition main_menu_definition() {
  using enum MainMenuValue;
  const std::pair<const char*, MainMenuValue> entries[] = {
      {" System Paths    ", kSystemPaths},   {" MailPal Name    ", kDeputyName},
      {" MailPal Addres  ", kDeputyAddress}, {" Include Names   ", kIncludeNames},
      {" Exclude Names   ", kExcludeNames},  {" Netmail flags   ", kNetmailFlags},
      {" Active Days     ", kActiveDays},    {" Active Timeslot ", kActiveTimeslot},
      {" About Mail-Pal  ", kAbout},         {" Quit & Save     ", kQuitSave},
      {" Quit & Abort    ", kQuitAbort},
  };
  MenuDefinition menu;
  int row = 0;
  for (const auto& [label, value] : entries) {
    menu.items.push_back({row++, 2, label, static_cast<int>(value)});
  }
  return menu;
}

inline MenuDefinition paths_menu_definition() {
  return MenuDefinition{{
      {0, 2, " Netmail Path     ", 0},
      {1, 2, " Logging File     ", 1},
      {2, 2, " Semaphore Path   ", 2},
  }};
}

// " Include Name  1 " to " Include Name 10 ": the number right-aligned in two places.
inline MenuDefinition name_list_menu_definition(const char* word) {
  MenuDefinition menu;
  for (int i = 0; i < kNameListEntries; ++i) {
    char label[32];
    std::snprintf(label, sizeof label, " %s Name %2d ", word, i + 1);
    menu.items.push_back({i, 2, label, i});
  }
  return menu;
}

inline MenuDefinition flags_menu_definition() {
  return MenuDefinition{{
      {0, 2, " Crash   ", 0},
      {1, 2, " Direct  ", 1},
      {2, 2, " Hold    ", 2},
      {3, 2, " Local   ", 3},
      {4, 2, " Private ", 4},
      {5, 2, " Kill    ", 5},
  }};
}

constexpr int kAllDaysValue = 7;

inline MenuDefinition days_menu_definition() {
  return MenuDefinition{{
      {0, 2, " Monday    ", 0},
      {1, 2, " Tuesday   ", 1},
      {2, 2, " Wednesday ", 2},
      {3, 2, " Thursday  ", 3},
      {4, 2, " Friday    ", 4},
      {5, 2, " Saterday  ", 5},
      {6, 2, " Sunday    ", 6},
      {7, 2, " All       ", kAllDaysValue},
  }};
}

// The six attribute flags of the copies as switches, in the order Crash, Direct, Hold, Local,
// Private, Kill. A view of netmail_flags itself, so the two never disagree.
class FlagSwitches {
 public:
  explicit FlagSwitches(uint16_t& netmail_flags) : flags_(netmail_flags) {}
  static constexpr int size() { return static_cast<int>(kFlagBits.size()); }
  bool on(int i) const { return (flags_ & kFlagBits[i]) != 0; }
  void toggle(int i) { flags_ = static_cast<uint16_t>(flags_ ^ kFlagBits[i]); }
  // Drops the bits that are not among the six: a save keeps only what the switches show.
  void keep_only_switches() {
    uint16_t six = 0;
    for (uint16_t bit : kFlagBits) six = static_cast<uint16_t>(six | bit);
    flags_ = static_cast<uint16_t>(flags_ & six);
  }

 private:
  uint16_t& flags_;
};

struct SetupState {
  ConfigRecord record{};  // all zero: a missing file gives the new configuration
  // The name shown; the file is that name in config_folder (as typed, with its closing
  // separator; empty for the current folder).
  std::string config_file_name = "MAILPAL.CFG";
  std::string config_folder;
  std::string config_path() const { return config_folder + config_file_name; }
  FlagSwitches flag_switches() { return FlagSwitches(record.netmail_flags); }
  bool save_requested = false;
  bool quit = false;
  // What the days editor's All entry does next; lasts for the run, never saved.
  bool all_days = false;

  WindowHandle banner_window = kNoWindow;
  WindowHandle info_window = kNoWindow;

  MenuDefinition main_menu = main_menu_definition();
  MenuDefinition paths_menu = paths_menu_definition();
  MenuDefinition include_menu = name_list_menu_definition("Include");
  MenuDefinition exclude_menu = name_list_menu_definition("Exclude");
  MenuDefinition flags_menu = flags_menu_definition();
  MenuDefinition days_menu = days_menu_definition();

  // Set when the save failed: what went wrong, for main() to repeat once the screen is gone.
  std::string save_failure;
};

// What the run talks through: the toolkit (screen and keyboard), the clock's ticks, the disk,
// the environment (for TASK) and the hold of stop requests around the save. main() builds the
// real ones; tests hand in fakes.
struct SetupServices {
  Toolkit& toolkit;
  Clock& clock;
  Disk& disk;
  const Environment& environment;
  StopRequestHold& stop_requests;
};

}  // namespace mailpal
