#include "platform/fake/fake_screen.h"

#include <algorithm>

namespace mailpal {

namespace {
int span_end(int column, int count) { return std::min(kScreenCols, column + std::max(0, count)); }
}  // namespace

std::string FakeScreen::text(int row, int column, int count) const {
  std::string out;
  for (int c = std::max(0, column); c < span_end(column, count); ++c)
    out.push_back(static_cast<char>(at(row, c).ch));
  return out;
}

std::vector<uint8_t> FakeScreen::attrs(int row, int column, int count) const {
  std::vector<uint8_t> out;
  for (int c = std::max(0, column); c < span_end(column, count); ++c)
    out.push_back(at(row, c).attr);
  return out;
}

bool FakeScreen::all_attr(int row, int column, int count, uint8_t attr) const {
  auto a = attrs(row, column, count);
  return std::all_of(a.begin(), a.end(), [attr](uint8_t x) { return x == attr; });
}

std::string FakeScreen::trimmed(int row) const {
  std::string t = text(row);
  t.erase(t.find_last_not_of(' ') + 1);
  return t;
}

std::pair<int, int> FakeScreen::find(const std::string& needle) const {
  for (int r = 0; r < kScreenRows; ++r) {
    auto pos = text(r).find(needle);
    if (pos != std::string::npos) return {r, static_cast<int>(pos)};
  }
  return {-1, -1};
}

std::string FakeScreen::dump() const {
  std::string out;
  for (int r = 0; r < kScreenRows; ++r) {
    out += trimmed(r);
    out += '\n';
  }
  return out;
}

}  // namespace mailpal
