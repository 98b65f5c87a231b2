// The windows every editor opens the same way: an info box (shadowed, 0x19, single-line
// border, its lines at column 1) and a frame (shadowed, 0x07 on a 0x0B double-line border,
// title at the top right in 0x1E); and the entry field's look. Each closes with its scope.
#pragma once

#include <initializer_list>
#include <string_view>

#include "setup/toolkit/toolkit.h"

namespace mailpal {

constexpr uint8_t kEntryFill = 176;   // light shade in the empty places of a field
constexpr uint8_t kEntryAttr = 0x21;  // blue on green
constexpr uint8_t kValueAttr = 0x03;  // values and marks shown beside a menu

ScopedWindow open_info_box(Toolkit& tk, int row, int column, int width, int height,
                           std::initializer_list<std::string_view> lines);
ScopedWindow open_frame(Toolkit& tk, int row, int column, int width, int height,
                        std::string_view title);
// A borderless column beside a menu (values or marks), 0x07 and 0x0B.
ScopedWindow open_column(Toolkit& tk, int row, int column, int width, int height);

}  // namespace mailpal
