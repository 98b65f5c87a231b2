#include "setup/flags_days_slot.h"

#include "setup/editor_windows.h"

namespace mailpal {

namespace {

constexpr int kDays = 7;

void put_mark(Toolkit& tk, WindowHandle marks, int row, bool on) {
  tk.wn_putsa(marks, row, 1, on ? " \xFE " : "   ", kValueAttr);
}

// The days editor's windows and menu, over day bytes that hold 1 or 0; its windows are closed
// by the time it returns.
void run_days_menu(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  auto& days = state.record.active_days;
  ScopedWindow info = open_info_box(
      tk, 14, 40, 30, 2, {"Define the days you want to ", "set netmail copies active ? "});
  ScopedWindow frame = open_frame(tk, 10, 10, 20, 8, " DAYS OF WEEK ");
  ScopedWindow marks = open_column(tk, 11, 26, 4, 8);
  for (;;) {
    for (int i = 0; i < kDays; ++i) put_mark(tk, marks, i, days[i] != 0);
    const std::optional<int> chosen = tk.wn_menu(WindowStyle::kBorderless, 11, 11, 15, 8, 0x07,
                                                 0x0B, state.days_menu, MenuClose::kStayOpen, "");
    if (!chosen) return;
    const int value = *chosen;
    if (value >= 0 && value < kDays) {
      days[value] = days[value] != 0 ? 0 : 1;
      state.all_days = false;
    } else if (value == kAllDaysValue) {
      state.all_days = !state.all_days;
      for (int i = 0; i < kDays; ++i) days[i] = state.all_days ? 1 : 0;
    }
  }
}

}  // namespace

void edit_netmail_flags(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  ScopedWindow info = open_info_box(
      tk, 14, 40, 30, 2, {"Define the flags you want to ", "set on the netmail copies ? "});
  ScopedWindow frame = open_frame(tk, 10, 10, 16, 6, " FLAGS ");
  ScopedWindow marks = open_column(tk, 11, 22, 4, 6);
  FlagSwitches switches = state.flag_switches();
  for (;;) {
    for (int i = 0; i < FlagSwitches::size(); ++i) put_mark(tk, marks, i, switches.on(i));
    const std::optional<int> chosen = tk.wn_menu(WindowStyle::kBorderless, 11, 11, 10, 6, 0x07,
                                                 0x0B, state.flags_menu, MenuClose::kStayOpen, "");
    if (!chosen) break;
    const int value = *chosen;
    if (value >= 0 && value < FlagSwitches::size()) switches.toggle(value);
  }
}

void edit_active_days(SetupState& state, SetupServices& sv) {
  auto& days = state.record.active_days;
  // While the editor runs each day byte holds 1 or 0. A byte that is neither mark (a loaded
  // lower-case x, say) stays as it is, counting as on unless zero, until the day is changed.
  for (int i = 0; i < kDays; ++i) {
    if (days[i] == 'X')
      days[i] = 1;
    else if (days[i] == '-')
      days[i] = 0;
  }
  run_days_menu(state, sv);
  for (int i = 0; i < kDays; ++i) {
    if (days[i] == 1)
      days[i] = 'X';
    else if (days[i] == 0)
      days[i] = '-';
  }
}

void edit_active_timeslot(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  ScopedWindow info = open_info_box(
      tk, 14, 45, 23, 4,
      {"  Set Start and End  ", " time to make Mailpal", "    active on the", "    selected days"});
  ScopedWindow frame = open_frame(tk, 10, 10, 32, 1, " ACTIVE TIMESLOT ");
  // Stored exactly as the field gives it back: eleven places, nothing trimmed or checked.
  tk.wn_input(frame, 0, 1, "Active Timeslots : ", "##:##-##:##", kEntryFill, kEntryAttr,
              state.record.active_timeslot, "ENTER YOUR ACTIVE TIME SLOT");
}

}  // namespace mailpal
