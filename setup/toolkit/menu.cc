// The one-column selection menu.
#include <algorithm>

#include "common/ascii.h"
#include "setup/toolkit/c_text.h"
#include "setup/toolkit/toolkit.h"

namespace mailpal {

namespace {

// The item a character key jumps to: the first whose label, past its leading blanks, begins
// with the character upper-cased (every label of the setup's menus begins with a blank); a
// blank jumps to the first label that begins with one. -1 for none.
int jump_target(const std::vector<MenuItem>& items, uint8_t ch) {
  const uint8_t wanted = static_cast<uint8_t>(ascii_upper(static_cast<char>(ch)));
  for (size_t i = 0; i < items.size(); ++i) {
    std::string_view label = items[i].label;
    if (wanted != ' ') label.remove_prefix(std::min(label.find_first_not_of(' '), label.size()));
    if (!label.empty() && static_cast<uint8_t>(label[0]) == wanted) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void Toolkit::draw_menu_item(const Window& w, const MenuItem& item, bool current) {
  wn_putsa(w.id, item.row, item.column, item.label, current ? kMenuCurrentAttr : w.text_attr);
}

std::optional<int> Toolkit::wn_menu(WindowStyle style, int row, int column, int width, int height,
                                    uint8_t text_attr, uint8_t border_attr, MenuDefinition& menu,
                                    MenuClose close, std::string_view title) {
  if (!is_open(menu.window)) {
    menu.window = wn_open(style, row, column, width, height, text_attr, border_attr);
    if (has_border(style) && !c_text(title).empty()) wn_titlea(menu.window, title, kMenuTitleAttr);
  }
  const int n = static_cast<int>(menu.items.size());
  if (menu.current < 0 || menu.current >= n) menu.current = 0;
  const Window& win = *find(menu.window);
  for (int i = 0; i < n; ++i) draw_menu_item(win, menu.items[i], i == menu.current);

  for (;;) {
    if (n > 0) {
      const MenuItem& it = menu.items[menu.current];
      place_cursor(win.inner_top + it.row, win.inner_left + it.column);
    }
    const uint16_t k = read_key();
    int next = menu.current;
    if (k == key::kEsc) {
      wn_close(menu.window);
      menu.window = kNoWindow;
      menu.current = 0;
      return std::nullopt;
    }
    if (n == 0) continue;
    if (k == key::kEnter) {
      const int value = menu.items[menu.current].value;
      if (close == MenuClose::kCloseOnChoice) {
        wn_close(menu.window);
        menu.window = kNoWindow;
      }
      return value;
    }
    if (k == key::kDown || k == key::kRight) {
      next = (menu.current + 1) % n;
    } else if (k == key::kUp || k == key::kLeft || k == key::kBackspace || k == key::kDelete) {
      next = (menu.current + n - 1) % n;
    } else {
      const uint8_t ch = static_cast<uint8_t>(k & 0xFF);
      if (ch < 0x20) continue;  // function and control keys choose nothing
      if (int target = jump_target(menu.items, ch); target >= 0) next = target;
    }
    if (next != menu.current) {
      draw_menu_item(win, menu.items[menu.current], false);
      menu.current = next;
      draw_menu_item(win, menu.items[menu.current], true);
    }
  }
}

}  // namespace mailpal
