#include "setup/editor_windows.h"

namespace mailpal {

ScopedWindow open_info_box(Toolkit& tk, int row, int column, int width, int height,
                           std::initializer_list<std::string_view> lines) {
  constexpr uint8_t kInfoAttr = 0x19;
  ScopedWindow w =
      tk.open_scoped(WindowStyle::kFramedShadow, row, column, width, height, kInfoAttr, kInfoAttr);
  tk.wn_dborder(w, 218, 191, 196, 179, 192, 217);
  int r = 0;
  for (std::string_view line : lines) tk.wn_putsa(w, r++, 1, line, kInfoAttr);
  return w;
}

ScopedWindow open_frame(Toolkit& tk, int row, int column, int width, int height,
                        std::string_view title) {
  ScopedWindow w =
      tk.open_scoped(WindowStyle::kFramedShadow, row, column, width, height, 0x07, 0x0B);
  tk.wn_titlea(w, title, 0x1E);
  return w;
}

ScopedWindow open_column(Toolkit& tk, int row, int column, int width, int height) {
  return tk.open_scoped(WindowStyle::kBorderless, row, column, width, height, 0x07, 0x0B);
}

}  // namespace mailpal
