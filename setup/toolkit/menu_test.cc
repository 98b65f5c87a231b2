// The selection menu: moving the highlight, letter jumps, what it remembers, Esc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/toolkit/toolkit_fixture.h"

namespace mailpal::testing {
namespace {

class MenuTest : public ToolkitTest {
 protected:
  std::optional<int> run(MenuDefinition& m) {
    return tk.wn_menu(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B, m, MenuClose::kStayOpen,
                      " MAIN SETUP ");
  }
  // Screen row of item i of the main menu (interior starts at row 7, column 5).
  int item_row(int i) const { return 7 + i; }
};

TEST_F(MenuTest, KeysMoveTheHighlightAndEnterReturnsTheValue) {
  using namespace key;
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    int value;
  };
  const Case kCases[] = {
      {"enter at once", {kEnter}, 1},
      {"down twice", {kDown, kDown, kEnter}, 3},
      {"right is next", {kRight, kRight, kRight, kEnter}, 5},
      {"up wraps to the last", {kUp, kEnter}, 11},
      {"left, backspace and delete are previous", {kLeft, kBackspace, kDelete, kEnter}, 9},
      {"down wraps to the first", {kUp, kDown, kEnter}, 1},
      {"space jumps to the first", {kDown, kDown, kDown, chr(' '), kEnter}, 1},
      {"unknown keys do nothing", {kDown, kF1, kTab, kUnknown, chr('z'), kEnter}, 2},
  };
  for (const auto& c : kCases) {
    MenuDefinition m = main_menu();
    for (uint16_t k : c.keys) keys.script.add(k);
    EXPECT_EQ(run(m), c.value) << c.what;
    tk.wn_close(m.window);
  }
}

TEST_F(MenuTest, FirstLetterJumpUsesUpperCasedKeyAndTheFirstMatchingLabel) {
  MenuDefinition m;
  m.items = {{0, 1, "Alpha", 10}, {1, 1, "Bravo", 20}, {2, 1, "Beta", 30}, {3, 1, "charlie", 40}};
  struct Case {
    uint16_t k;
    int value;
  };
  const Case kCases[] = {{'b', 20}, {'B', 20}, {'a', 10}, {'c', 40}};  // 'C' matches none: stays
  for (const auto& c : kCases) {
    press({key::kDown, key::kDown, key::kDown, c.k, key::kEnter});
    m.current = 0;
    EXPECT_EQ(tk.wn_menu(WindowStyle::kBorderless, 2, 2, 10, 4, 0x07, 0x0B, m,
                         MenuClose::kCloseOnChoice, ""),
              c.value)
        << static_cast<char>(c.k);
    EXPECT_FALSE(tk.is_open(m.window));  // kCloseOnChoice closes after Enter
  }
  EXPECT_EQ(screen.find("Alpha").first, -1);
}

// The setup's labels begin with a blank: a letter looks past it, so a sysop's q reaches Quit.
TEST_F(MenuTest, LetterJumpsToTheFirstLabelWhoseFirstNonBlankIsThatLetter) {
  struct Case {
    uint16_t k;
    int value;
  };
  const Case kCases[] = {
      {'q', 10},  // Quit & Save, the first of the two
      {'E', 4},  {'i', 5}, {'n', 6},
      {'m', 2},  {'a', 7},  // " Active Days": " MailPal Addres" begins with M
      {' ', 1},             // a blank still goes to the first entry
      {'x', 9},             // no label: the highlight stays (on About, after the Ups)
      {'&', 9},
  };
  for (const auto& c : kCases) {
    MenuDefinition m = main_menu();
    press({key::kUp, key::kUp, key::kUp, c.k, key::kEnter});
    EXPECT_EQ(run(m), c.value) << static_cast<char>(c.k);
    tk.wn_close(m.window);
  }
}

TEST_F(MenuTest, HighlightShowsOnTheCurrentItemAndTheWindowStaysAfterEnter) {
  MenuDefinition m = main_menu();
  press({key::kDown, key::kDown});
  keys.on_read = [&] {
    int cur = keys.script.remaining() == 1 ? 2 : -1;  // the last wait: third item current
    if (cur < 0) return;
    EXPECT_TRUE(screen.all_attr(item_row(2), 7, 17, 0x71));
    EXPECT_TRUE(screen.all_attr(item_row(1), 7, 17, 0x07));
    EXPECT_EQ(screen.cursor_row(), item_row(2));
  };
  press({key::kEnter});
  EXPECT_EQ(run(m), 3);
  keys.on_read = nullptr;
  EXPECT_TRUE(tk.is_open(m.window));
  EXPECT_EQ(screen.text(item_row(2), 7, 17), " MailPal Addres  ");
  EXPECT_TRUE(screen.all_attr(item_row(2), 7, 17, 0x71));
  // Title in 0x1E ending beside the top-right corner (column 4 + 21 + 1 = 26).
  EXPECT_EQ(screen.text(6, 14, 12), " MAIN SETUP ");
  EXPECT_TRUE(screen.all_attr(6, 14, 12, 0x1E));
  // The next call resumes on the same item.
  WindowHandle w = m.window;
  press({key::kDown, key::kEnter});
  EXPECT_EQ(run(m), 5);
  EXPECT_EQ(m.window, w);
}

TEST_F(MenuTest, EscClosesTheMenuAndTheNextCallStartsOnTheFirstItem) {
  const Grid g0 = grid();
  MenuDefinition m = main_menu();
  press({key::kDown, key::kDown, key::kDown, key::kEsc});
  EXPECT_EQ(run(m), std::nullopt);
  EXPECT_EQ(m.window, kNoWindow);
  EXPECT_EQ(grid(), g0);
  press({key::kEnter});
  EXPECT_EQ(run(m), 1);
  EXPECT_TRUE(tk.is_open(m.window));
  // Esc again and again only ever comes back to the first item.
  press({key::kDown, key::kEsc, key::kEsc, key::kEnter});
  EXPECT_EQ(run(m), std::nullopt);
  EXPECT_EQ(run(m), std::nullopt);
  EXPECT_EQ(run(m), 1);
}

TEST_F(MenuTest, NarrowMenuClipsLabelAndHighlight) {
  MenuDefinition m;
  m.items = {{0, 2, " Crash   ", 0}, {1, 2, " Direct  ", 1}};
  press({key::kEnter});
  tk.wn_menu(WindowStyle::kBorderless, 11, 11, 10, 6, 0x07, 0x0B, m, MenuClose::kStayOpen, "");
  EXPECT_EQ(screen.text(11, 13, 8), " Crash  ");
  EXPECT_TRUE(screen.all_attr(11, 13, 8, 0x71));
  EXPECT_NE(screen.at(11, 21).attr, 0x71);  // outside the window
}

}  // namespace
}  // namespace mailpal::testing
