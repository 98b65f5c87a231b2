#include "setup/flags_days_slot.h"

#include "setup/editor_windows.h"

namespace mailpal {

namespace {

constexpr int kDays = 7;

void put_mark(Toolkit& tk, WindowHandle marks, int row, bool on) {
  tk.wn_putsa(marks, row, 1, on ? " \xFE " : "   ", kValueAttr);
}

}  // namespace

void edit_netmail_flags(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  WindowHandle info = open_info_box(
      tk, 14, 40, 30, 2, {"Define the flags you want to ", "set on the netmail copies ? "});
  WindowHandle frame = open_frame(tk, 10, 10, 16, 6, " FLAGS ");
  WindowHandle marks = open_column(tk, 11, 22, 4, 6);
  const int count = static_cast<int>(state.flag_switches.size());
  for (;;) {
    for (int i = 0; i < count; ++i) put_mark(tk, marks, i, state.flag_switches[i] != 0);
    int value =
        tk.wn_menu(WindowStyle::kBorderless, 11, 11, 10, 6, 0x07, 0x0B, state.flags_menu, 0, "");
    if (value == kMenuEscape) break;
    if (value < 0 || value >= count) continue;
    state.flag_switches[value] = state.flag_switches[value] != 0 ? 0 : 1;
  }
  tk.wn_close(marks);
  tk.wn_close(frame);
  tk.wn_close(info);
}

void edit_active_days(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  auto& days = state.record.active_days;
  // While the editor runs each day byte holds 1 or 0. A byte that is neither mark (a loaded
  // lower-case x, say) stays as it is, counting as on unless zero, until the day is changed.
  for (int i = 0; i < kDays; ++i) {
    if (days[i] == 'X')
      days[i] = 1;
    else if (days[i] == '-')
      days[i] = 0;
  }
  WindowHandle info = open_info_box(
      tk, 14, 40, 30, 2, {"Define the days you want to ", "set netmail copies active ? "});
  WindowHandle frame = open_frame(tk, 10, 10, 20, 8, " DAYS OF WEEK ");
  WindowHandle marks = open_column(tk, 11, 26, 4, 8);
  for (;;) {
    for (int i = 0; i < kDays; ++i) put_mark(tk, marks, i, days[i] != 0);
    int value =
        tk.wn_menu(WindowStyle::kBorderless, 11, 11, 15, 8, 0x07, 0x0B, state.days_menu, 0, "");
    if (value == kMenuEscape) break;
    if (value >= 0 && value < kDays) {
      days[value] = days[value] != 0 ? 0 : 1;
      state.all_days = false;
    } else if (value == kAllDaysValue) {
      state.all_days = !state.all_days;
      for (int i = 0; i < kDays; ++i) days[i] = state.all_days ? 1 : 0;
    }
  }
  tk.wn_close(marks);
  tk.wn_close(frame);
  tk.wn_close(info);
  for (int i = 0; i < kDays; ++i) {
    if (days[i] == 1)
      days[i] = 'X';
    else if (days[i] == 0)
      days[i] = '-';
  }
}

void edit_active_timeslot(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  WindowHandle info = open_info_box(
      tk, 14, 45, 23, 4,
      {"  Set Start and End  ", " time to make Mailpal", "    active on the", "    selected days"});
  WindowHandle frame = open_frame(tk, 10, 10, 32, 1, " ACTIVE TIMESLOT ");
  // Stored exactly as the field gives it back: eleven places, nothing trimmed or checked.
  tk.wn_input(frame, 0, 1, "Active Timeslots : ", "##:##-##:##", kEntryFill, kEntryAttr,
              state.record.active_timeslot, "ENTER YOUR ACTIVE TIME SLOT");
  tk.wn_close(frame);
  tk.wn_close(info);
}

}  // namespace mailpal
