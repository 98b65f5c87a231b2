#include "setup/name_lists.h"

#include <string>

#include "common/text.h"
#include "setup/editor_windows.h"

namespace mailpal {

namespace {

struct ListInstance {
  std::array<NameEntry, kNameListEntries>& entries;
  MenuDefinition& menu;
  std::string_view title;
  std::string_view help;
};

ListInstance instance(NameListKind list, SetupState& state) {
  if (list == NameListKind::kInclude) {
    return {state.record.include_names, state.include_menu, " INCLUDED MAIL ",
            "ENTER YOUR TO INCLUDE NAME HERE"};
  }
  return {state.record.exclude_names, state.exclude_menu, " EXCLUDED MAIL ",
          "ENTER YOUR EXCLUDE NAME HERE"};
}

}  // namespace

void edit_name_list(NameListKind list, SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  ListInstance it = instance(list, state);
  ScopedWindow frame = open_frame(tk, 10, 10, 61, 10, it.title);
  ScopedWindow values = open_column(tk, 11, 31, 40, 10);
  const std::string mask(39, 'a');
  for (;;) {
    for (int i = 0; i < kNameListEntries; ++i) {
      tk.wn_putsa(values, i, 1, std::string(41, ' '), kValueAttr);
      tk.wn_putsa(values, i, 1, field_text(it.entries[i]), kValueAttr);
    }
    const std::optional<int> chosen = tk.wn_menu(WindowStyle::kBorderless, 11, 11, 21, 10, 0x07,
                                                 0x0B, it.menu, MenuClose::kStayOpen, "");
    if (!chosen) break;
    const int value = *chosen;
    if (value < 0 || value >= kNameListEntries) continue;
    // The forwarder reads a list only up to its first empty entry, so a name below a gap
    // would take no effect: such an entry cannot be edited.
    if (value > 0 && it.entries[value - 1][0] == '\0') continue;
    NameEntry& entry = it.entries[value];
    tk.wn_input(values, value, 1, "", mask, kEntryFill, kEntryAttr, entry, it.help);
    trim_trailing_blanks(entry);
    ascii_upper_in_place(entry);
  }
}

}  // namespace mailpal
