#include "setup/frame.h"

#include <array>
#include <optional>
#include <string>

#include "common/text.h"
#include "setup/command_line.h"
#include "setup/config_file.h"
#include "setup/flags_days_slot.h"
#include "setup/info.h"
#include "setup/name_lists.h"
#include "setup/paths_editor.h"

namespace mailpal {

namespace {

constexpr uint8_t kMediumShade = 0xB1;
constexpr uint8_t kHorizontalLine = 0xC4;
constexpr uint8_t kTitleAttr = 0x1E;

void draw_background(Toolkit& tk) {
  for (int row = 0; row < kScreenRows; ++row) {
    tk.place_cursor(row, 0);
    tk.repeat_char(kMediumShade, 0x07, kScreenCols);
  }
  tk.place_cursor(kScreenRows - 1, 0);
  tk.repeat_char(kHorizontalLine, 0x09, kScreenCols);
}

void open_banner(SetupState& state, Toolkit& tk) {
  state.banner_window = tk.wn_open(WindowStyle::kFramed, 0, 0, 78, 3, 0x71, 0x71);
  tk.wn_dborder(state.banner_window, 218, 191, 196, 179, 192, 217);
  tk.wn_puts(state.banner_window, 0, 10,
             "    \xFEMAIL-PAL\xFE"
             "3.40\xFESETUP\xFE");
}

void show_config_file_name(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  ScopedWindow w = tk.open_scoped(WindowStyle::kFramedShadow, 8, 15, 42, 3, 0x03, 0x0B);
  tk.wn_titlea(w, " CONFIGURATION FILE ", kTitleAttr);
  tk.wn_putsa(w, 1, 1, " Active Configuration File : ", 0x03);
  tk.wn_putsa(w, 1, 30, state.config_file_name, 0x0E);
  wait_ticks(sv, 20);
}

// The version error window's line of what the file is: its size and version.
std::string version_error_line(std::optional<int64_t> size, const ConfigRecord& record) {
  return "  " + (size ? std::to_string(*size) : std::string("?")) + " bytes, version " +
         std::to_string(record.version_major) + "." + std::to_string(record.version_minor);
}

void version_error(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  const std::optional<int64_t> size = config_file_size(sv.disk, state.config_path());
  {
    ScopedWindow w = tk.open_scoped(WindowStyle::kFramedShadow, 9, 20, 37, 3, 0x03, 0x0B);
    tk.wn_titlea(w, " CONFIGURATION FILE ", kTitleAttr);
    tk.wn_putsa(w, 0, 1, "        FATAL ERROR OCCURED !", 0x0E);
    tk.wn_putsa(w, 1, 1, version_error_line(size, state.record), 0x03);
    tk.wn_putsa(w, 2, 1, "  Wanted: 1136 bytes, version 3.40", 0x03);
    wait_ticks(sv, 40);
  }
  tk.wn_close(state.banner_window);
  state.banner_window = kNoWindow;
}

// Wipes the screen and writes "Exit PALSETUP" in yellow at the top left. main() writes the
// same words to the terminal once it has left its full-screen mode, so that they stay.
void exit_screen(Toolkit& tk) {
  for (int row = 0; row < kScreenRows; ++row) {
    tk.place_cursor(row, 0);
    tk.repeat_char(' ', 0x07, kScreenCols);
  }
  tk.clear_screen();
  tk.place_cursor(0, 0);
  tk.write_text(kExitText, 0x0E);
  tk.screen().refresh();
}

void close_main_windows(SetupState& state, Toolkit& tk) {
  tk.wn_close(state.info_window);
  state.info_window = kNoWindow;
  if (state.main_menu.window != kNoWindow) tk.wn_close(state.main_menu.window);
  state.main_menu.window = kNoWindow;
}

void quit_and_save(SetupState& state, Toolkit& tk) {
  close_main_windows(state, tk);
  std::array<char, 2> answer = {'Y', '\0'};
  {
    ScopedWindow w = tk.open_scoped(WindowStyle::kFramedShadow, 11, 26, 25, 3, 0x70, 0x70);
    tk.wn_input(w, 1, 1, " Are you sure (Y/N) _ ", "A", 0x20, 0x70, answer, "ENTER Y OR NO");
  }
  state.save_requested = ascii_upper(std::string_view(answer.data(), 1)) == "Y";
  state.quit = true;
}

void dispatch(MainMenuValue value, SetupState& state, SetupServices& sv) {
  switch (value) {
    case MainMenuValue::kSystemPaths:
      edit_system_paths(state, sv);
      break;
    case MainMenuValue::kDeputyName:
      edit_deputy_name(state, sv);
      break;
    case MainMenuValue::kDeputyAddress:
      edit_deputy_address(state, sv);
      break;
    case MainMenuValue::kExcludeNames:
      edit_name_list(NameListKind::kExclude, state, sv);
      break;
    case MainMenuValue::kIncludeNames:
      edit_name_list(NameListKind::kInclude, state, sv);
      break;
    case MainMenuValue::kNetmailFlags:
      edit_netmail_flags(state, sv);
      break;
    case MainMenuValue::kActiveDays:
      edit_active_days(state, sv);
      break;
    case MainMenuValue::kActiveTimeslot:
      edit_active_timeslot(state, sv);
      break;
    case MainMenuValue::kAbout:
      show_about(state, sv);
      break;
    case MainMenuValue::kQuitSave:
      quit_and_save(state, sv.toolkit);
      break;
    case MainMenuValue::kQuitAbort:
      close_main_windows(state, sv.toolkit);
      state.save_requested = false;
      state.quit = true;
      break;
  }
}

void show_message(SetupServices& sv, int width, std::string_view text) {
  Toolkit& tk = sv.toolkit;
  ScopedWindow w = tk.open_scoped(WindowStyle::kFramedShadow, 11, 30, width, 3, 0x70, 0x70);
  tk.wn_puts(w, 1, 2, text);
  wait_ticks(sv, 10);
}

void show_save_failure(SetupState& state, SetupServices& sv, const Error& error) {
  Toolkit& tk = sv.toolkit;
  ScopedWindow w = tk.open_scoped(WindowStyle::kFramedShadow, 9, 14, 48, 3, 0x03, 0x0B);
  tk.wn_titlea(w, " CONFIGURATION FILE ", kTitleAttr);
  tk.wn_putsa(w, 0, 1, "          SETUP IS NOT SAVED !", 0x0E);
  tk.wn_putsa(w, 1, 1, " Cannot write " + state.config_file_name + ", left as it was:", 0x03);
  tk.wn_putsa(w, 2, 1, " " + error.reason, 0x03);
  wait_ticks(sv, 40);
}

// Loads the file or keeps the new configuration, and applies the version rule. False after
// the version error, which has ended the session.
bool load_and_check_version(SetupState& state, SetupServices& sv) {
  if (auto loaded = load_config(sv.disk, state.config_path())) {
    state.record = *loaded;
    if (config_version_code(state.record) == 330) state.record.version_minor = 40;
    if (config_version_code(state.record) != kConfigVersionCode) {
      version_error(state, sv);
      return false;
    }
  }
  state.record.version_major = 3;
  state.record.version_minor = 40;
  state.flag_switches().keep_only_switches();
  state.record.active_days[7] = '\0';
  return true;
}

// Saves when the sysop said so and shows how it went. Returns the exit code.
int finish(SetupState& state, SetupServices& sv) {
  if (!state.save_requested) {
    show_message(sv, 22, "Setup is Aborted !");
    return 0;
  }
  // A save cut short by a power cut leaves its temporary file; this one clears such leftovers.
  remove_leftover_saves(sv.disk, state.config_path());
  Status saved = save_config(sv.disk, sv.stop_requests, state.config_path(), state.record);
  if (saved.ok()) {
    show_message(sv, 20, "Setup is Saved !");
    return 0;
  }
  show_save_failure(state, sv, saved.error());
  state.save_failure = "Cannot write " + state.config_path() + ": " + saved.error().reason;
  return 1;
}

}  // namespace

bool wait_ticks(SetupServices& services, int n) {
  for (int i = 0; i < n; ++i) {
    if (services.toolkit.key_waiting()) {
      services.toolkit.read_key();
      return true;
    }
    tick_delay(
        1, [&] { return services.clock.ticks(); }, [&] { services.clock.sleep_until_next_tick(); });
  }
  return false;
}

int run_palsetup(const std::vector<std::string>& args, SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  draw_background(tk);
  open_banner(state, tk);
  if (!args.empty()) {
    state.config_folder = config_folder_from_argument(args[0]);
    state.config_file_name = config_name_from_argument(args[0]);
    show_config_file_name(state, sv);
  }
  if (!load_and_check_version(state, sv)) {
    exit_screen(tk);
    return 0;
  }

  open_current_info(state, sv);
  while (!state.quit) {
    draw_current_info(state, sv);
    const std::optional<int> chosen =
        tk.wn_menu(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B, state.main_menu,
                   MenuClose::kStayOpen, " MAIN SETUP ");
    // Esc has no action of its own: the next pass opens the menu anew on its first entry.
    if (chosen) dispatch(static_cast<MainMenuValue>(*chosen), state, sv);
  }

  const int exit_code = finish(state, sv);
  exit_screen(tk);
  return exit_code;
}

}  // namespace mailpal
