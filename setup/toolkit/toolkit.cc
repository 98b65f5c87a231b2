#include "setup/toolkit/toolkit.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"

namespace mailpal {

namespace {

bool on_screen(int r, int c) { return r >= 0 && r < kScreenRows && c >= 0 && c < kScreenCols; }

bool has_border(WindowStyle s) { return s != WindowStyle::kBorderless; }

// The part of a text a C string would show: up to its first NUL.
std::string_view c_text(std::string_view text) {
  auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool is_entry_position(char m) { return m == '#' || m == 'a' || m == 'A'; }

bool ends_entry(uint16_t k) {
  return k == key::kEnter || k == key::kEsc || k == key::kTab || k == key::kShiftTab ||
         k == key::kUp || k == key::kDown;
}

// The text and cursor of an entry field while wn_input runs: the mask's own characters stay
// where they are, the entry positions take what is typed. Positions are counted in entry
// positions; count() stands for "past the end".
class EntryField {
 public:
  // The field as it stands: entry positions from the buffer's text (blank past its end), the
  // mask's own characters elsewhere.
  EntryField(std::string_view mask, std::span<const char> buffer) : mask_(mask), text_(mask) {
    size_t text_len = 0;
    while (text_len < buffer.size() && buffer[text_len] != '\0') ++text_len;
    for (size_t i = 0; i < mask_.size(); ++i) {
      if (!is_entry_position(mask_[i])) continue;
      entries_.push_back(static_cast<int>(i));
      text_[i] = i < text_len ? buffer[i] : ' ';
    }
  }

  // What the field shows: a blank entry position as the fill character.
  std::string shown(uint8_t fill) const {
    std::string s(text_);
    for (int p : entries_)
      if (s[p] == ' ') s[p] = static_cast<char>(fill);
    return s;
  }
  // The cursor's column within the field.
  int cursor() const { return at_end() ? static_cast<int>(mask_.size()) : entries_[pos_]; }

  // Left, Right, Home, End, Backspace and Delete; false for any other key.
  bool edit(uint16_t k) {
    switch (k) {
      case key::kLeft:
        if (pos_ > 0) --pos_;
        return true;
      case key::kRight:
        if (pos_ + 1 < count()) ++pos_;
        return true;
      case key::kHome:
        pos_ = 0;
        return true;
      case key::kEnd: {
        int last = count() - 1;
        while (last >= 0 && text_[entries_[last]] == ' ') --last;
        pos_ = std::min(last + 1, count());
        return true;
      }
      case key::kBackspace:
        if (pos_ > 0) delete_at(--pos_);
        return true;
      case key::kDelete:
        if (!at_end()) delete_at(pos_);
        return true;
      default:
        return false;
    }
  }

  // Types ch at the cursor and advances. False when it is refused: a control character,
  // typing past the end, or what a '#' position does not take ('+', '-' and a blank, which
  // skips, only before the first digit since the field's first position).
  bool type(uint8_t ch) {
    if (pos_ == 0) digit_seen_ = false;
    if (ch < 0x20 || ch == 0x7F || at_end()) return false;
    const bool digit = ch >= '0' && ch <= '9';
    if (mask_[entries_[pos_]] == '#') {
      if (ch == ' ' && !digit_seen_) {
        ++pos_;  // a blank steps over a leading position
        return true;
      }
      if (!digit && !((ch == '+' || ch == '-') && !digit_seen_)) return false;
    }
    text_[entries_[pos_]] = static_cast<char>(ch);
    if (digit) digit_seen_ = true;
    ++pos_;
    return true;
  }

  // The whole field into the buffer, cut to it, NUL-terminated.
  void store(std::span<char> buffer) const {
    if (buffer.empty()) return;
    const size_t n = std::min(text_.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text_.data(), n);
    buffer[n] = '\0';
  }

 private:
  int count() const { return static_cast<int>(entries_.size()); }
  bool at_end() const { return pos_ >= count(); }
  // Deletes entry position i, pulling the rest of its run of adjacent entry positions left.
  void delete_at(int i) {
    int j = i;
    while (j + 1 < count() && entries_[j + 1] == entries_[j] + 1) {
      text_[entries_[j]] = text_[entries_[j + 1]];
      ++j;
    }
    text_[entries_[j]] = ' ';
  }

  std::string_view mask_;
  std::string text_;
  std::vector<int> entries_;
  int pos_ = 0;
  bool digit_seen_ = false;
};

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

Toolkit::Cover Toolkit::Window::cover(int r, int c) const {
  if (r >= top && r <= bottom && c >= left && c <= right) return Cover::kBody;
  if (shadow && r >= top + 1 && r <= bottom + 1 && c >= left + 2 && c <= right + 2)
    return Cover::kShadow;
  return Cover::kNone;
}

Toolkit::Window* Toolkit::find(WindowHandle w) {
  for (auto& win : windows_)
    if (win.id == w) return &win;
  return nullptr;
}

const Toolkit::Window* Toolkit::find(WindowHandle w) const {
  for (const auto& win : windows_)
    if (win.id == w) return &win;
  return nullptr;
}

void Toolkit::put_cell(int row, int col, uint8_t ch, uint8_t attr) {
  if (on_screen(row, col)) screen_.at(row, col) = Cell{ch, attr};
}

WindowHandle Toolkit::wn_open(WindowStyle style, int row, int column, int width, int height,
                              uint8_t text_attr, uint8_t border_attr) {
  width = std::max(0, width);
  height = std::max(0, height);
  Window w{};
  w.id = next_id_++;
  w.style = style;
  w.text_attr = text_attr;
  w.border_attr = border_attr;
  w.shadow = style == WindowStyle::kFramedShadow;
  const int frame = has_border(style) ? 1 : 0;
  w.top = row;
  w.left = column;
  w.inner_top = row + frame;
  w.inner_left = column + frame;
  w.width = width;
  w.height = height;
  w.bottom = row + height - 1 + 2 * frame;
  w.right = column + width - 1 + 2 * frame;

  w.saved.resize(static_cast<size_t>(w.box_rows()) * static_cast<size_t>(w.box_cols()));
  for (int r = w.top; r < w.top + w.box_rows(); ++r)
    for (int c = w.left; c < w.left + w.box_cols(); ++c)
      if (on_screen(r, c)) w.saved_at(r, c) = screen_.at(r, c);

  for (int r = w.top; r < w.top + w.box_rows(); ++r)
    for (int c = w.left; c < w.left + w.box_cols(); ++c)
      if (w.cover(r, c) == Cover::kShadow && on_screen(r, c)) screen_.at(r, c).attr = kShadowAttr;
  for (int r = w.inner_top; r < w.inner_top + height; ++r)
    for (int c = w.inner_left; c < w.inner_left + width; ++c) put_cell(r, c, ' ', text_attr);
  if (frame) draw_border(w, 201, 187, 205, 186, 200, 188);

  windows_.push_back(std::move(w));
  return windows_.back().id;
}

void Toolkit::wn_close(WindowHandle handle) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [handle](const Window& w) { return w.id == handle; });
  if (it == windows_.end()) return;
  Window& w = *it;
  for (int r = w.top; r < w.top + w.box_rows(); ++r) {
    for (int c = w.left; c < w.left + w.box_cols(); ++c) {
      if (w.cover(r, c) == Cover::kNone || !on_screen(r, c)) continue;
      // What w hid is what the next window up saved; pass it upwards through any shadows
      // (which show the cells beneath in 0x08) until a window body hides it, or else to the
      // screen.
      Cell beneath = w.saved_at(r, c);
      bool hidden = false;
      for (auto later = it + 1; later != windows_.end() && !hidden; ++later) {
        Cover cv = later->cover(r, c);
        if (cv == Cover::kNone) continue;
        later->saved_at(r, c) = beneath;
        if (cv == Cover::kBody)
          hidden = true;
        else
          beneath.attr = kShadowAttr;
      }
      if (!hidden) screen_.at(r, c) = beneath;
    }
  }
  windows_.erase(it);
}

void Toolkit::wn_puts(WindowHandle w, int row, int column, std::string_view text) {
  if (const Window* win = find(w)) wn_putsa(w, row, column, text, win->text_attr);
}

void Toolkit::wn_putsa(WindowHandle w, int row, int column, std::string_view text, uint8_t attr) {
  const Window* win = find(w);
  if (!win || row < 0 || row >= win->height) return;
  text = c_text(text);
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c >= win->width) break;
    if (c < 0) continue;
    put_cell(win->inner_top + row, win->inner_left + c, static_cast<uint8_t>(text[i]), attr);
  }
}

void Toolkit::draw_border(const Window& w, uint8_t tl, uint8_t tr, uint8_t h, uint8_t v, uint8_t bl,
                          uint8_t br) {
  const uint8_t a = w.border_attr;
  for (int c = w.left + 1; c < w.right; ++c) {
    put_cell(w.top, c, h, a);
    put_cell(w.bottom, c, h, a);
  }
  for (int r = w.top + 1; r < w.bottom; ++r) {
    put_cell(r, w.left, v, a);
    put_cell(r, w.right, v, a);
  }
  put_cell(w.top, w.left, tl, a);
  put_cell(w.top, w.right, tr, a);
  put_cell(w.bottom, w.left, bl, a);
  put_cell(w.bottom, w.right, br, a);
}

void Toolkit::wn_dborder(WindowHandle w, uint8_t top_left, uint8_t top_right, uint8_t horizontal,
                         uint8_t vertical, uint8_t bottom_left, uint8_t bottom_right) {
  const Window* win = find(w);
  if (!win || !has_border(win->style)) return;
  draw_border(*win, top_left, top_right, horizontal, vertical, bottom_left, bottom_right);
}

void Toolkit::wn_titlea(WindowHandle w, std::string_view title, uint8_t attr) {
  const Window* win = find(w);
  if (!win || !has_border(win->style)) return;
  title = c_text(title);
  const int len = std::min(static_cast<int>(title.size()), win->width);
  const int start = win->right - len;
  for (int i = 0; i < len; ++i) put_cell(win->top, start + i, static_cast<uint8_t>(title[i]), attr);
}

void Toolkit::draw_menu_item(const Window& w, const MenuItem& item, bool current) {
  wn_putsa(w.id, item.row, item.column, item.label, current ? kMenuCurrentAttr : w.text_attr);
}

int Toolkit::wn_menu(WindowStyle style, int row, int column, int width, int height,
                     uint8_t text_attr, uint8_t border_attr, MenuDefinition& menu, int close_flag,
                     std::string_view title) {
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
      return kMenuEscape;
    }
    if (n == 0) continue;
    if (k == key::kEnter) {
      const int value = menu.items[menu.current].value;
      if (close_flag != 0) {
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

void Toolkit::refuse() {
  screen_.beep();
  keyboard_.flush();
}

void Toolkit::show_help(std::string_view help) {
  std::array<Cell, kScreenCols> row_saved;
  for (int c = 0; c < kScreenCols; ++c) row_saved[c] = screen_.at(kHelpRow, c);
  for (int c = 0; c < kScreenCols; ++c) screen_.at(kHelpRow, c) = Cell{' ', kHelpAttr};
  help = c_text(help);
  for (size_t i = 0; i < help.size() && 1 + i < static_cast<size_t>(kScreenCols); ++i)
    screen_.at(kHelpRow, 1 + static_cast<int>(i)) = Cell{static_cast<uint8_t>(help[i]), kHelpAttr};
  read_key();  // any key puts the line back; it does nothing else
  for (int c = 0; c < kScreenCols; ++c) screen_.at(kHelpRow, c) = row_saved[c];
}

void Toolkit::wn_input(WindowHandle w, int row, int column, std::string_view prompt,
                       std::string_view mask, uint8_t fill, uint8_t field_attr,
                       std::span<char> buffer, std::string_view help) {
  const Window* found = find(w);
  if (!found) return;
  const Window win = *found;  // a copy: the window list may not change meanwhile, but be safe
  prompt = c_text(prompt);
  EntryField field(c_text(mask), buffer);
  const int field_col = column + static_cast<int>(prompt.size());
  if (!prompt.empty()) wn_puts(w, row, column, prompt);

  for (;;) {
    wn_putsa(w, row, field_col, field.shown(fill), field_attr);
    place_cursor(win.inner_top + row,
                 win.inner_left + std::min(field_col + field.cursor(), win.width));
    const uint16_t k = read_key();
    if (ends_entry(k)) {
      last_input_key_ = k;
      break;
    }
    if (k == key::kF1)
      show_help(help);
    else if (!field.edit(k) && !field.type(static_cast<uint8_t>(k & 0xFF)))
      refuse();
  }
  wn_putsa(w, row, field_col, field.shown(fill), field_attr);
  field.store(buffer);
}

void Toolkit::place_cursor(int row, int column) {
  screen_.set_cursor(std::clamp(row, 0, kScreenRows - 1), std::clamp(column, 0, kScreenCols - 1));
}

void Toolkit::repeat_char(uint8_t ch, uint8_t attr, int count) {
  int cell = screen_.cursor_row() * kScreenCols + screen_.cursor_col();
  for (int i = 0; i < count && cell < kScreenRows * kScreenCols; ++i, ++cell)
    screen_.at(cell / kScreenCols, cell % kScreenCols) = Cell{ch, attr};
}

void Toolkit::write_text(std::string_view text, uint8_t attr) {
  int cell = screen_.cursor_row() * kScreenCols + screen_.cursor_col();
  for (char c : text) {
    if (cell >= kScreenRows * kScreenCols) break;
    screen_.at(cell / kScreenCols, cell % kScreenCols) = Cell{static_cast<uint8_t>(c), attr};
    ++cell;
  }
  cell = std::min(cell, kScreenRows * kScreenCols - 1);
  screen_.set_cursor(cell / kScreenCols, cell % kScreenCols);
}

void Toolkit::clear_screen() {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) screen_.at(r, c) = Cell{' ', 0x07};
  screen_.set_cursor(0, 0);
}

bool Toolkit::key_waiting() {
  screen_.refresh();  // callers poll while they wait: the sysop must see the screen meanwhile
  return keyboard_.key_waiting();
}

uint16_t Toolkit::read_key() {
  screen_.refresh();
  return keyboard_.read_key();
}

}  // namespace mailpal
