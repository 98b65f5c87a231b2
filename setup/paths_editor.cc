#include "setup/paths_editor.h"

#include <array>
#include <cstring>
#include <string>

#include "common/fido_address.h"
#include "common/text.h"
#include "setup/editor_windows.h"

namespace mailpal {

namespace {

constexpr int kPathLength = 39;
constexpr int kAddressLength = 40;

std::span<char> path_field(ConfigRecord& r, int value) {
  switch (value) {
    case 0:
      return r.netmail_path;
    case 1:
      return r.logging_file;
    default:
      return r.semaphore_path;
  }
}

void draw_paths(SetupState& state, SetupServices& sv, WindowHandle values) {
  Toolkit& tk = sv.toolkit;
  const ConfigRecord& r = state.record;
  // The log row shows where the forwarder will write; the field itself keeps the text typed.
  const std::string shown_log =
      expand_task_path(field_text(r.logging_file), sv.environment.get("TASK"));
  const std::string rows[3] = {field_text(r.netmail_path), shown_log, field_text(r.semaphore_path)};
  for (int i = 0; i < 3; ++i) {
    tk.wn_putsa(values, i, 1, std::string(41, ' '), kValueAttr);
    tk.wn_putsa(values, i, 1, rows[i], kValueAttr);
  }
}

// What the help line says of an address refused for problem.
std::string address_refusal(std::string_view problem) {
  return "NOT AN ADDRESS: " + std::string(problem);
}

}  // namespace

void tidy_path(std::span<char> text) {
  trim_trailing_blanks(text);
  size_t len = 0;
  while (len < text.size() && text[len] != '\0') ++len;
  if (len > 0 && text[len - 1] == '\\') text[len - 1] = '\0';
  ascii_upper_in_place(text);
}

void edit_system_paths(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  ScopedWindow info = open_info_box(
      tk, 17, 45, 28, 3,
      {"1: *.MSG Netmail Directory", "2: Full Logfile Pathname ", "3: Semaphore Directory "});
  ScopedWindow frame = open_frame(tk, 10, 10, 61, 3, " SYSTEM PATHNAMES ");
  ScopedWindow values = open_column(tk, 11, 31, 40, 3);
  const std::string mask(kPathLength, 'a');
  for (;;) {
    draw_paths(state, sv, values);
    const std::optional<int> chosen = tk.wn_menu(WindowStyle::kBorderless, 11, 11, 21, 3, 0x07,
                                                 0x0B, state.paths_menu, MenuClose::kStayOpen, "");
    if (!chosen) break;
    const int value = *chosen;
    if (value < 0 || value > 2) continue;
    std::span<char> field = path_field(state.record, value);
    // Edited in a scratch text so that the field only ever receives the tidied form.
    std::array<char, kPathLength + 1> edit{};
    set_field_text(edit, field_text(field));
    tk.wn_input(values, value, 1, "", mask, kEntryFill, kEntryAttr, edit, "ENTER PATHNAME");
    tidy_path(edit);
    std::memcpy(field.data(), edit.data(), edit.size());
  }
}

void edit_deputy_name(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  ScopedWindow info = open_info_box(tk, 16, 40, 31, 2,
                                    {"To who are the netmail copies", "       to be named to ? "});
  ScopedWindow frame = open_frame(tk, 10, 10, 50, 1, " MAILPAL NAME ");
  tk.wn_input(frame, 0, 1, "Name : ", std::string(41, 'a'), kEntryFill, kEntryAttr,
              state.record.deputy_name, "ENTER YOUR MAILPAL NAME HERE");
  trim_trailing_blanks(state.record.deputy_name);
}

void edit_deputy_address(SetupState& state, SetupServices& sv) {
  Toolkit& tk = sv.toolkit;
  ScopedWindow info = open_info_box(
      tk, 16, 45, 27, 3,
      {"Address where to sent the ", "copies to ?  This must be ", " full 3D or 4D address ! "});
  ScopedWindow frame = open_frame(tk, 10, 10, 60, 1, " MAIL-PAL ADDRESS ");
  // Edited in a scratch text, so that the record never holds a text that is no address.
  std::array<char, kAddressLength + 1> edit{};
  set_field_text(edit, field_text(state.record.deputy_address));
  trim_trailing_blanks(edit);
  const std::string opened = field_text(edit);
  const std::string mask(kAddressLength, 'a');
  for (;;) {
    tk.wn_input(frame, 0, 1, "Netmail Address : ", mask, kEntryFill, kEntryAttr, edit,
                "ENTER YOUR MAIL-PAL ADDRESS HERE");
    trim_trailing_blanks(edit);
    const FidoAddressParse parsed = parse_fido_address(field_text(edit));
    if (parsed.ok()) {
      std::memcpy(state.record.deputy_address.data(), edit.data(), edit.size());
      return;
    }
    // A refused text never reaches the record. Esc leaves it as it was (saying why a text
    // typed was dropped); the other keys bring the field back to mend it.
    const bool leaving = tk.last_input_key() == key::kEsc;
    if (leaving && field_text(edit) == opened) return;
    tk.show_help_line(address_refusal(parsed.problem));
    if (leaving) return;
  }
}

}  // namespace mailpal
