// The setup program's state for one run: the record being edited, the file it came from, the
// six flag switches that stand for netmail_flags, the all-days state of the days editor, the
// windows that stay open and the menus with what they remember. Created once per run and
// passed down, together with the services the run talks through.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/config_record.h"
#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "setup/toolkit/toolkit.h"

namespace mailpal {

// Main-menu values; the exclude list has 4 and the include list 5, against the order of rows.
enum MainMenuValue : int {
  kMenuSystemPaths = 1,
  kMenuDeputyName = 2,
  kMenuDeputyAddress = 3,
  kMenuExcludeNames = 4,
  kMenuIncludeNames = 5,
  kMenuNetmailFlags = 6,
  kMenuActiveDays = 7,
  kMenuActiveTimeslot = 8,
  kMenuAbout = 9,
  kMenuQuitSave = 10,
  kMenuQuitAbort = 11,
};

inline MenuDefinition main_menu_definition() {
  return MenuDefinition{{
      {0, 2, " System Paths    ", kMenuSystemPaths},
      {1, 2, " MailPal Name    ", kMenuDeputyName},
      {2, 2, " MailPal Addres  ", kMenuDeputyAddress},
      {3, 2, " Include Names   ", kMenuIncludeNames},
      {4, 2, " Exclude Names   ", kMenuExcludeNames},
      {5, 2, " Netmail flags   ", kMenuNetmailFlags},
      {6, 2, " Active Days     ", kMenuActiveDays},
      {7, 2, " Active Timeslot ", kMenuActiveTimeslot},
      {8, 2, " About Mail-Pal  ", kMenuAbout},
      {9, 2, " Quit & Save     ", kMenuQuitSave},
      {10, 2, " Quit & Abort    ", kMenuQuitAbort},
  }};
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

struct SetupState {
  ConfigRecord record{};  // all zero: a missing file gives the new configuration
  // The name shown; the file is that name in config_folder (as typed, with its closing
  // separator; empty for the current folder).
  std::string config_file_name = "MAILPAL.CFG";
  std::string config_folder;
  std::string config_path() const { return config_folder + config_file_name; }
  // Crash, Direct, Hold, Local, Private, Kill: 0 off, 1 on.
  std::array<uint16_t, 6> flag_switches{};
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
