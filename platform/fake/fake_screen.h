// A Screen for tests: it keeps the cells, counts refreshes and beeps, and reads rows back as
// text and attributes so tests can assert on what a sysop would see.
#pragma once

#include <string>
#include <vector>

#include "platform/screen.h"

namespace mailpal {

class FakeScreen : public Screen {
 public:
  void refresh() override { ++refreshes_; }
  void beep() override { ++beeps_; }

  int refreshes() const { return refreshes_; }
  int beeps() const { return beeps_; }

  // The CP437 characters of a row from column (count cells, clipped at the right edge).
  std::string text(int row, int column = 0, int count = kScreenCols) const;
  // The attributes of the same cells.
  std::vector<uint8_t> attrs(int row, int column = 0, int count = kScreenCols) const;
  // True when every cell of the span has attribute attr.
  bool all_attr(int row, int column, int count, uint8_t attr) const;
  // The row's text with trailing blanks removed.
  std::string trimmed(int row) const;
  // Row and column of the first cell where text starts, or {-1, -1}.
  std::pair<int, int> find(const std::string& needle) const;
  // Every row joined by newlines, trailing blanks removed: a readable dump for test failures.
  std::string dump() const;

 private:
  int refreshes_ = 0;
  int beeps_ = 0;
};

}  // namespace mailpal
