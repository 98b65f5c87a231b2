// The masked one-line entry field and its F1 help line.
#include <algorithm>
#include <array>
#include <cstring>

#include "setup/toolkit/c_text.h"
#include "setup/toolkit/toolkit.h"

namespace mailpal {

namespace {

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

}  // namespace

void Toolkit::refuse() {
  screen_.beep();
  keyboard_.flush();
}

void Toolkit::show_help_line(std::string_view help) {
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
      show_help_line(help);
    else if (!field.edit(k) && !field.type(static_cast<uint8_t>(k & 0xFF)))
      refuse();
  }
  wn_putsa(w, row, field_col, field.shown(fill), field_attr);
  field.store(buffer);
}

}  // namespace mailpal
