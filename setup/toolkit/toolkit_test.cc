#include "setup/toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_screen.h"

namespace mailpal {
namespace {

using Grid = std::array<std::array<Cell, kScreenCols>, kScreenRows>;

// Plays a script and lets a test look at the screen each time the toolkit waits for a key.
class ProbingKeyboard : public Keyboard {
 public:
  ScriptedKeyboard script;
  std::function<void()> on_read;
  bool key_waiting() override { return script.key_waiting(); }
  uint16_t read_key() override {
    if (on_read) on_read();
    return script.read_key();
  }
  void flush() override { script.flush(); }
};

class ToolkitTest : public ::testing::Test {
 protected:
  ToolkitTest() : tk(screen, keys) {
    // A background of distinct cells, so that a wrong restore shows.
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c)
        screen.at(r, c) =
            Cell{static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r % 7 + 1)};
  }
  Grid grid() const {
    Grid g;
    for (int r = 0; r < kScreenRows; ++r)
      for (int c = 0; c < kScreenCols; ++c) g[r][c] = screen.at(r, c);
    return g;
  }
  void type(std::string_view text) { keys.script.type(text); }
  void press(std::initializer_list<uint16_t> k) { keys.script.add(k); }

  FakeScreen screen;
  ProbingKeyboard keys;
  Toolkit tk;
};

TEST_F(ToolkitTest, FramedWindowDrawsDoubleFrameClearsInteriorAndShadowsBeneath) {
  const Grid before = grid();
  WindowHandle w = tk.wn_open(WindowStyle::kFramedShadow, 5, 10, 6, 2, 0x07, 0x0B);
  // Border: rows 5..8, columns 10..17.
  EXPECT_EQ(screen.text(5, 10, 8), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(screen.text(6, 10, 8), "\xBA      \xBA");
  EXPECT_EQ(screen.text(8, 10, 8), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  EXPECT_TRUE(screen.all_attr(5, 10, 8, 0x0B));
  EXPECT_TRUE(screen.all_attr(6, 11, 6, 0x07));
  // Shadow: two columns right (rows 6..9), one row down (columns 12..19); characters stay.
  for (int r = 6; r <= 9; ++r)
    for (int c = 18; c <= 19; ++c) {
      EXPECT_EQ(screen.at(r, c).ch, before[r][c].ch) << r << "," << c;
      EXPECT_EQ(screen.at(r, c).attr, 0x08) << r << "," << c;
    }
  for (int c = 12; c <= 17; ++c) EXPECT_EQ(screen.at(9, c), (Cell{before[9][c].ch, 0x08}));
  // Not shadowed: the corners the shadow leaves out.
  EXPECT_EQ(screen.at(5, 18), before[5][18]);
  EXPECT_EQ(screen.at(9, 11), before[9][11]);
  tk.wn_close(w);
  EXPECT_EQ(grid(), before);
}

TEST_F(ToolkitTest, StylesWithoutShadowTouchOnlyTheirOwnCells) {
  struct Case {
    WindowStyle style;
    int rows, cols;  // cells covered from the top-left (5, 10)
  };
  const Case kCases[] = {{WindowStyle::kBorderless, 2, 6}, {WindowStyle::kFramed, 4, 8}};
  for (const auto& c : kCases) {
    const Grid before = grid();
    WindowHandle w = tk.wn_open(c.style, 5, 10, 6, 2, 0x1E, 0x0B);
    for (int r = 0; r < kScreenRows; ++r)
      for (int col = 0; col < kScreenCols; ++col) {
        bool inside = r >= 5 && r < 5 + c.rows && col >= 10 && col < 10 + c.cols;
        if (!inside) {
          EXPECT_EQ(screen.at(r, col), before[r][col]) << r << "," << col;
        }
      }
    const int in = c.style == WindowStyle::kBorderless ? 0 : 1;
    EXPECT_EQ(screen.at(5 + in, 10 + in), (Cell{' ', 0x1E}));
    tk.wn_close(w);
    EXPECT_EQ(grid(), before);
  }
}

TEST_F(ToolkitTest, NestedWindowsRestoreInReverseOrder) {
  const Grid g0 = grid();
  WindowHandle a = tk.wn_open(WindowStyle::kFramedShadow, 4, 4, 30, 10, 0x07, 0x0B);
  tk.wn_puts(a, 2, 2, "under");
  const Grid g1 = grid();
  WindowHandle b = tk.wn_open(WindowStyle::kFramedShadow, 6, 8, 10, 3, 0x70, 0x70);
  tk.wn_close(b);
  EXPECT_EQ(grid(), g1);
  tk.wn_close(a);
  EXPECT_EQ(grid(), g0);
}

TEST_F(ToolkitTest, WindowsCloseOutOfOrder) {
  const Grid g0 = grid();
  // Side by side, like the main menu and the CURRENT INFO window.
  WindowHandle menu = tk.wn_open(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B);
  const Grid with_menu = grid();
  WindowHandle info = tk.wn_open(WindowStyle::kFramedShadow, 6, 35, 35, 3, 0x03, 0x0B);
  tk.wn_puts(info, 0, 2, "Active Weekdays : ");
  const Grid both = grid();
  tk.wn_close(menu);
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      const bool menu_area = r >= 6 && r <= 19 && c >= 4 && c <= 28;
      EXPECT_EQ(screen.at(r, c), menu_area ? g0[r][c] : both[r][c]) << r << "," << c;
    }
  tk.wn_close(info);
  EXPECT_EQ(grid(), g0);
  (void)with_menu;
}

TEST_F(ToolkitTest, OverlappingWindowClosedFirstComesBackRightWhenTheOtherCloses) {
  const Grid g0 = grid();
  WindowHandle a = tk.wn_open(WindowStyle::kFramedShadow, 4, 4, 20, 8, 0x07, 0x0B);
  WindowHandle b = tk.wn_open(WindowStyle::kFramedShadow, 8, 14, 20, 8, 0x70, 0x70);
  const Grid both = grid();
  tk.wn_close(a);
  // b's own cells stay; a's cells outside b are back.
  EXPECT_EQ(screen.at(9, 20), both[9][20]);
  EXPECT_EQ(screen.at(5, 5), g0[5][5]);
  // Where b's shadow fell on a, the shadow now shows the background beneath.
  EXPECT_EQ(screen.at(18, 20), (Cell{g0[18][20].ch, 0x08}));
  tk.wn_close(b);
  EXPECT_EQ(grid(), g0);
}

TEST_F(ToolkitTest, WindowRunningOffTheScreenIsClippedAndRestored) {
  const Grid g0 = grid();
  WindowHandle w = tk.wn_open(WindowStyle::kFramedShadow, 22, 70, 20, 5, 0x07, 0x0B);
  tk.wn_puts(w, 0, 0, "0123456789ABCDEF");
  EXPECT_EQ(screen.text(22, 70), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD");
  EXPECT_EQ(screen.text(23, 70), "\xBA" "012345678");
  tk.wn_close(w);
  EXPECT_EQ(grid(), g0);
}

TEST_F(ToolkitTest, StaleHandlesAreIgnored) {
  WindowHandle w = tk.wn_open(WindowStyle::kFramed, 1, 1, 5, 1, 0x07, 0x07);
  tk.wn_close(w);
  const Grid g = grid();
  tk.wn_close(w);
  tk.wn_close(kNoWindow);
  tk.wn_puts(w, 0, 0, "x");
  EXPECT_FALSE(tk.is_open(w));
  EXPECT_EQ(grid(), g);
}

TEST_F(ToolkitTest, TextIsClippedAtTheRightEdgeOfTheInterior) {
  WindowHandle w = tk.wn_open(WindowStyle::kFramed, 2, 2, 10, 3, 0x07, 0x0B);
  struct Case {
    int row, column;
    std::string text;
    std::string interior;  // row `row` of the interior afterwards
  };
  const Case kCases[] = {
      {0, 0, "0123456789ABC", "0123456789"},
      {1, 7, "wxyz", "       wxy"},
      {2, 0, std::string("ab\0cd", 5), "ab        "},  // ends at NUL like a C string
  };
  for (const auto& c : kCases) {
    tk.wn_putsa(w, c.row, c.column, c.text, 0x0E);
    EXPECT_EQ(screen.text(3 + c.row, 3, 10), c.interior) << c.text;
    EXPECT_EQ(screen.at(3 + c.row, 13).ch, 0xBA);  // the border stays
  }
  tk.wn_puts(w, 3, 0, "outside");  // below the interior: nothing
  EXPECT_EQ(screen.text(6, 2, 12), "\xC8" + std::string(10, '\xCD') + "\xBC");
  EXPECT_EQ(screen.at(3, 3).attr, 0x0E);
  tk.wn_puts(w, 1, 0, "t");
  EXPECT_EQ(screen.at(4, 3).attr, 0x07);
}

TEST_F(ToolkitTest, BorderRedrawAndTitleAtTopRight) {
  WindowHandle w = tk.wn_open(WindowStyle::kFramedShadow, 9, 20, 37, 3, 0x03, 0x0B);
  tk.wn_dborder(w, 218, 191, 196, 179, 192, 217);
  tk.wn_titlea(w, " CONFIGURATION FILE ", 0x1E);
  // Right corner at column 20 + 37 + 1 = 58; the title ends at 57.
  EXPECT_EQ(screen.text(9, 38, 21), " CONFIGURATION FILE \xBF");
  EXPECT_TRUE(screen.all_attr(9, 38, 20, 0x1E));
  EXPECT_EQ(screen.at(9, 58).attr, 0x0B);
  EXPECT_EQ(screen.text(9, 20, 2), "\xDA\xC4");
  EXPECT_EQ(screen.text(10, 20, 1), "\xB3");
  EXPECT_EQ(screen.text(13, 20, 39), "\xC0" + std::string(37, '\xC4') + "\xD9");
}

// The main menu of the setup program.
MenuDefinition main_menu() {
  MenuDefinition m;
  const char* labels[] = {" System Paths    ", " MailPal Name    ", " MailPal Addres  ",
                          " Include Names   ", " Exclude Names   ", " Netmail flags   ",
                          " Active Days     ", " Active Timeslot ", " About Mail-Pal  ",
                          " Quit & Save     ", " Quit & Abort    "};
  const int values[] = {1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11};
  for (int i = 0; i < 11; ++i) m.items.push_back({i, 2, labels[i], values[i]});
  return m;
}

class MenuTest : public ToolkitTest {
 protected:
  int run(MenuDefinition& m) {
    return tk.wn_menu(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B, m, 0, " MAIN SETUP ");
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
    EXPECT_EQ(tk.wn_menu(WindowStyle::kBorderless, 2, 2, 10, 4, 0x07, 0x0B, m, 1, ""), c.value)
        << static_cast<char>(c.k);
    EXPECT_FALSE(tk.is_open(m.window));  // close flag 1 closes after Enter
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
      {'E', 4},  {'i', 5}, {'n', 6}, {'m', 2},
      {'a', 7},  // " Active Days": " MailPal Addres" begins with M
      {' ', 1},  // a blank still goes to the first entry
      {'x', 9},  // no label: the highlight stays (on About, after the Ups)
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
  EXPECT_EQ(run(m), kMenuEscape);
  EXPECT_EQ(m.window, kNoWindow);
  EXPECT_EQ(grid(), g0);
  press({key::kEnter});
  EXPECT_EQ(run(m), 1);
  EXPECT_TRUE(tk.is_open(m.window));
  // Esc again and again only ever comes back to the first item.
  press({key::kDown, key::kEsc, key::kEsc, key::kEnter});
  EXPECT_EQ(run(m), kMenuEscape);
  EXPECT_EQ(run(m), kMenuEscape);
  EXPECT_EQ(run(m), 1);
}

TEST_F(MenuTest, NarrowMenuClipsLabelAndHighlight) {
  MenuDefinition m;
  m.items = {{0, 2, " Crash   ", 0}, {1, 2, " Direct  ", 1}};
  press({key::kEnter});
  tk.wn_menu(WindowStyle::kBorderless, 11, 11, 10, 6, 0x07, 0x0B, m, 0, "");
  EXPECT_EQ(screen.text(11, 13, 8), " Crash  ");
  EXPECT_TRUE(screen.all_attr(11, 13, 8, 0x71));
  EXPECT_NE(screen.at(11, 21).attr, 0x71);  // outside the window
}

class InputTest : public ToolkitTest {
 protected:
  InputTest() { w = tk.wn_open(WindowStyle::kFramedShadow, 10, 10, 50, 1, 0x07, 0x0B); }
  std::string input(std::string_view mask, std::string initial, std::string_view prompt = "") {
    std::vector<char> buffer(mask.size() + 1, '\0');
    std::copy_n(initial.begin(), std::min(initial.size(), mask.size()), buffer.begin());
    tk.wn_input(w, 0, 1, prompt, mask, 176, 0x21, buffer, "HELP TEXT");
    EXPECT_EQ(buffer[mask.size()], '\0');
    return std::string(buffer.data(), mask.size());
  }
  WindowHandle w;
};

TEST_F(InputTest, MaskRulesAndEditing) {
  using namespace key;
  struct Case {
    const char* what;
    std::string mask, initial;
    std::vector<uint16_t> keys;  // printable characters as themselves
    std::string result;
    int beeps;
  };
  auto s = [](std::string_view t) {
    std::vector<uint16_t> v;
    for (char c : t) v.push_back(static_cast<uint8_t>(c));
    return v;
  };
  auto cat = [](std::vector<uint16_t> a, std::initializer_list<uint16_t> b) {
    a.insert(a.end(), b);
    return a;
  };
  const Case kCases[] = {
      {"time slot typed straight through", "##:##-##:##", "", cat(s("08001730"), {kEnter}),
       "08:00-17:30", 0},
      {"empty slot left at once", "##:##-##:##", "", {kEsc}, "  :  -  :  ", 0},
      {"stored slot overwritten in part", "##:##-##:##", "08:00-17:30", cat(s("09"), {kTab}),
       "09:00-17:30", 0},
      {"sign refused after a digit", "##:##-##:##", "", cat(s("1-"), {kEnter}), "1 :  -  :  ", 1},
      {"blank refused after a digit", "###", "", cat(s("1 2"), {kEnter}), "12 ", 1},
      {"sign and blank taken before the first digit", "####", "9999", cat(s(" -5"), {kEnter}),
       "9-59", 0},
      {"home starts a new number", "###", "", cat(s("12"), {kHome, '-', kEnter}), "-2 ", 0},
      {"letter refused at #", "##", "", cat(s("x4"), {kEnter}), "4 ", 1},
      {"typing past the end beeps", "A", "Y", cat(s("no"), {kEnter}), "n", 1},
      {"any character at a, CP437 too", "aaaa", "", cat(s("a-\x82 "), {kUp}), "a-\x82 ", 0},
      {"buffer cut to the mask", "aaa", "abcdef", {kDown}, "abc", 0},
      {"left and right move over mask characters",
       "##:##",
       "12:34",
       {kRight, kRight, '9', kLeft, kLeft, '8', kShiftTab},
       "18:94",
       0},
      {"backspace pulls the run left",
       "aaaaa",
       "abcde",
       {kRight, kRight, kBackspace, kEnter},
       "acde ",
       0},
      {"delete at the cursor", "aaaaa", "abcde", {kDelete, kEnter}, "bcde ", 0},
      {"backspace at the start does nothing", "aa", "ab", {kBackspace, kEnter}, "ab", 0},
      {"end goes past the last character", "aaaaa", "ab", {kEnd, 'c', kEnter}, "abc  ", 0},
      {"function keys are refused", "aa", "", {kF2, kEnter}, "  ", 1},
      {"a key without a PC code is refused", "aa", "", {kUnknown, kEnter}, "  ", 1},
      {"control characters are refused", "aa", "", {0x1E01, kEnter}, "  ", 1},
  };
  for (const auto& c : kCases) {
    const int beeps = screen.beeps();
    const int flushes = keys.script.flushes();
    for (uint16_t k : c.keys) keys.script.add(k);
    EXPECT_EQ(input(c.mask, c.initial), c.result) << c.what;
    EXPECT_EQ(screen.beeps() - beeps, c.beeps) << c.what;
    EXPECT_EQ(keys.script.flushes() - flushes, c.beeps) << c.what;  // each refusal empties
    EXPECT_EQ(keys.script.remaining(), 0) << c.what;
  }
}

TEST_F(InputTest, EveryEndKeyWritesTheFieldBack) {
  const uint16_t kEnds[] = {key::kEnter,    key::kEsc, key::kTab,
                            key::kShiftTab, key::kUp,  key::kDown};
  for (uint16_t end : kEnds) {
    type("ab");
    press({end});
    EXPECT_EQ(input("aaaa", "wxyz"), "abyz");
    EXPECT_EQ(tk.last_input_key(), end);
  }
}

TEST_F(InputTest, ShowsPromptThenFieldWithFillAndCursorAtThePosition) {
  type("1");
  keys.on_read = [&] {
    // Interior starts at (11, 11); prompt at column 1, field after it.
    EXPECT_EQ(screen.text(11, 12, 19), "Active Timeslots : ");
    EXPECT_TRUE(screen.all_attr(11, 12, 19, 0x07));
    EXPECT_TRUE(screen.all_attr(11, 31, 11, 0x21));
    EXPECT_EQ(screen.cursor_row(), 11);
    if (keys.script.remaining() == 2) {
      EXPECT_EQ(screen.text(11, 31, 11), "\xB0\xB0:\xB0\xB0-\xB0\xB0:\xB0\xB0");
      EXPECT_EQ(screen.cursor_col(), 31);
    } else {
      EXPECT_EQ(screen.text(11, 31, 11), "1\xB0:\xB0\xB0-\xB0\xB0:\xB0\xB0");
      EXPECT_EQ(screen.cursor_col(), 32);
    }
    EXPECT_GT(screen.refreshes(), 0);
  };
  press({key::kEnter});
  EXPECT_EQ(input("##:##-##:##", "", "Active Timeslots : "), "1 :  -  :  ");
}

TEST_F(InputTest, TypedPastTheEndCursorSitsAfterTheField) {
  type("Y");
  keys.on_read = [&] {
    if (keys.script.remaining() == 1) {
      EXPECT_EQ(screen.cursor_col(), 11 + 1 + 1);
    }
  };
  press({key::kEnter});
  EXPECT_EQ(input("A", ""), "Y");
}

TEST_F(InputTest, F1ShowsHelpOnRow24UntilAKeyThenRestoresIt) {
  const std::vector<uint8_t> row24_attrs = screen.attrs(24);
  const std::string row24_text = screen.text(24);
  press({key::kF1});
  int read = 0;
  keys.on_read = [&] {
    if (++read != 2) return;  // the wait that F1 started
    EXPECT_EQ(screen.text(24, 0, 11), " HELP TEXT ");
    EXPECT_TRUE(screen.all_attr(24, 0, 80, 0x70));
  };
  press({'z', 'k', key::kEnter});  // 'z' only dismisses the help
  EXPECT_EQ(input("aa", ""), "k ");
  EXPECT_EQ(read, 4);
  EXPECT_EQ(screen.text(24), row24_text);
  EXPECT_EQ(screen.attrs(24), row24_attrs);
}

TEST_F(InputTest, SmallBufferGetsWhatFitsAndATerminator) {
  std::array<char, 3> small = {'a', 'b', '\0'};
  type("xyz");
  press({key::kEnter});
  tk.wn_input(w, 0, 1, "", "aaaa", 176, 0x21, small, "");
  EXPECT_EQ(std::string(small.data()), "xy");
}

TEST_F(ToolkitTest, RunningOutOfScriptedKeysFailsInsteadOfWaiting) {
  MenuDefinition m = main_menu();
  EXPECT_THROW(tk.wn_menu(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B, m, 0, ""),
               OutOfKeys);
}

TEST_F(ToolkitTest, ScreenPrimitives) {
  tk.place_cursor(3, 78);
  tk.repeat_char(0xB1, 0x09, 4);  // runs on into the next row, cursor stays
  EXPECT_EQ(screen.text(3, 78, 2), "\xB1\xB1");
  EXPECT_EQ(screen.text(4, 0, 2), "\xB1\xB1");
  EXPECT_EQ(screen.at(4, 1).attr, 0x09);
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_col(), 78);
  tk.place_cursor(24, 75);
  tk.repeat_char('x', 0x07, 100);  // stops at the end of the screen
  EXPECT_EQ(screen.text(24, 75, 5), "xxxxx");
  tk.clear_screen();
  EXPECT_TRUE(screen.all_attr(12, 0, 80, 0x07));
  EXPECT_EQ(screen.trimmed(24), "");
  tk.write_text("Exit PALSETUP", 0x0E);
  EXPECT_EQ(screen.text(0, 0, 13), "Exit PALSETUP");
  EXPECT_TRUE(screen.all_attr(0, 0, 13, 0x0E));
  EXPECT_EQ(screen.cursor_col(), 13);
}

TEST_F(ToolkitTest, ScreenIsRefreshedBeforeEveryWait) {
  int last = -1;
  keys.on_read = [&] {
    EXPECT_GT(screen.refreshes(), last);
    last = screen.refreshes();
  };
  MenuDefinition m = main_menu();
  press({key::kDown, key::kDown, key::kEnter});
  tk.wn_menu(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B, m, 0, "");
  EXPECT_EQ(last, 3);
}

}  // namespace
}  // namespace mailpal
