// The window stack: each window keeps the cells it covers, and closing one hands what it hid
// to the windows above it, so windows may close in any order.
#include <algorithm>

#include "setup/toolkit/c_text.h"
#include "setup/toolkit/toolkit.h"

namespace mailpal {

namespace {

bool on_screen(int r, int c) { return r >= 0 && r < kScreenRows && c >= 0 && c < kScreenCols; }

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

}  // namespace mailpal
