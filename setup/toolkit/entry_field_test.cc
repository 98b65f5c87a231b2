// The masked entry field: the mask rules, editing keys, the keys that end it, the help line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/toolkit/toolkit_fixture.h"

namespace mailpal::testing {
namespace {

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

}  // namespace
}  // namespace mailpal::testing
