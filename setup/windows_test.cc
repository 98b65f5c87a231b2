// Every framed window of the setup program, reached with the keys a sysop presses: its place
// and size (the four corners), its border (double or single line) and border attribute, its
// text attribute, its shadow and its title, as they stand on the screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/test_session.h"

namespace mailpal::testing {
namespace {

class WindowsTest : public SetupSession {};

struct WindowCase {
  const char* name;
  int row, column, width, height;  // as wn_open takes them
  uint8_t text_attr, border_attr;
  bool single_line;  // the border wn_dborder draws, else the default double line
  bool shadow;
  const char* title;  // written at the top right, or nullptr
};

TEST_F(WindowsTest, EachWindowInItsPlace) {
  // How to reach a window (keys, a file, an argument), and how to end the session from there.
  struct Route {
    std::vector<std::string> args;
    std::function<void()> reach;
    std::function<void()> leave;
  };
  auto from_main = [this](int row) { return [=, this] { menu(row); }; };
  auto esc_then_abort = [&] {
    return [this] {
      keys().key(key::kEsc);  // leaves the editor's menu; the main menu stays where it was
      abort();
    };
  };
  auto enter_then_abort = [&] {
    return [this] {
      keys().key(key::kEnter);
      abort();
    };
  };
  auto nothing = [] {};
  const Route at_start{{}, nothing, [this] { abort(); }};
  const Route paths{{}, from_main(kPaths), esc_then_abort()};
  const Route name{{}, from_main(kName), enter_then_abort()};
  const Route address{{}, from_main(kAddress), esc_then_abort()};
  const Route include{{}, from_main(kInclude), esc_then_abort()};
  const Route flags{{}, from_main(kFlags), esc_then_abort()};
  const Route days{{}, from_main(kDays), esc_then_abort()};
  const Route slot{{}, from_main(kSlot), enter_then_abort()};
  const Route about{{}, from_main(kAbout), [this] {
                      keys().key(key::kEsc);
                      abort();
                    }};
  const Route confirm{{}, from_main(kSave), [this] { keys().key(key::kEnter); }};
  const Route saved_msg{{}, [this] { save(); }, nothing};
  const Route aborted_msg{{}, [this] { abort(); }, nothing};
  const Route name_window{{"my.cfg"}, nothing, [this] {
                            keys().key(key::kEnter);
                            abort();
                          }};

  const std::pair<WindowCase, Route> cases[] = {
      {{"banner", 0, 0, 78, 3, 0x71, 0x71, true, false, nullptr}, at_start},
      {{"CURRENT INFO", 6, 35, 35, 3, 0x03, 0x0B, false, true, " CURRENT INFO "}, at_start},
      {{"main menu", 6, 4, 21, 11, 0x07, 0x0B, false, true, " MAIN SETUP "}, at_start},
      {{"configuration file name", 8, 15, 42, 3, 0x03, 0x0B, false, true, " CONFIGURATION FILE "},
       name_window},
      {{"confirmation", 11, 26, 25, 3, 0x70, 0x70, false, true, nullptr}, confirm},
      {{"saved message", 11, 30, 20, 3, 0x70, 0x70, false, true, nullptr}, saved_msg},
      {{"aborted message", 11, 30, 22, 3, 0x70, 0x70, false, true, nullptr}, aborted_msg},
      {{"About", 7, 10, 58, 14, 0x07, 0x0B, false, true, nullptr}, about},
      {{"paths info box", 17, 45, 28, 3, 0x19, 0x19, true, true, nullptr}, paths},
      {{"paths frame", 10, 10, 61, 3, 0x07, 0x0B, false, true, " SYSTEM PATHNAMES "}, paths},
      {{"name info box", 16, 40, 31, 2, 0x19, 0x19, true, true, nullptr}, name},
      {{"name frame", 10, 10, 50, 1, 0x07, 0x0B, false, true, " MAILPAL NAME "}, name},
      {{"address info box", 16, 45, 27, 3, 0x19, 0x19, true, true, nullptr}, address},
      {{"address frame", 10, 10, 60, 1, 0x07, 0x0B, false, true, " MAIL-PAL ADDRESS "}, address},
      {{"list frame", 10, 10, 61, 10, 0x07, 0x0B, false, true, " INCLUDED MAIL "}, include},
      {{"flags info box", 14, 40, 30, 2, 0x19, 0x19, true, true, nullptr}, flags},
      {{"flags frame", 10, 10, 16, 6, 0x07, 0x0B, false, true, " FLAGS "}, flags},
      {{"days info box", 14, 40, 30, 2, 0x19, 0x19, true, true, nullptr}, days},
      {{"days frame", 10, 10, 20, 8, 0x07, 0x0B, false, true, " DAYS OF WEEK "}, days},
      {{"time-slot info box", 14, 45, 23, 4, 0x19, 0x19, true, true, nullptr}, slot},
      {{"time-slot frame", 10, 10, 32, 1, 0x07, 0x0B, false, true, " ACTIVE TIMESLOT "}, slot},
  };

  for (const auto& [w, route] : cases) {
    SCOPED_TRACE(w.name);
    reset();
    route.reach();
    keys().look([&, w = w] {
      const int top = w.row, left = w.column;
      const int bottom = w.row + w.height + 1, right = w.column + w.width + 1;
      const uint8_t tl = w.single_line ? 218 : 201, tr = w.single_line ? 191 : 187;
      const uint8_t bl = w.single_line ? 192 : 200, br = w.single_line ? 217 : 188;
      EXPECT_EQ(screen().at(top, left), (Cell{tl, w.border_attr})) << screen().dump();
      EXPECT_EQ(screen().at(top, right), (Cell{tr, w.border_attr}));
      EXPECT_EQ(screen().at(bottom, left), (Cell{bl, w.border_attr}));
      EXPECT_EQ(screen().at(bottom, right), (Cell{br, w.border_attr}));
      // The last place of the first interior row is blank in every window.
      EXPECT_EQ(screen().at(top + 1, right - 1), (Cell{' ', w.text_attr}));
      // The shadow: the cells beneath, one row down and two columns right, in 0x08.
      const uint8_t beneath = w.shadow ? 0x08 : 0x07;
      if (bottom + 1 < kScreenRows) {
        EXPECT_EQ(screen().at(bottom + 1, left + 2).attr, beneath);
      }
      if (right + 2 < kScreenCols) {
        EXPECT_EQ(screen().at(top + 1, right + 2).attr, beneath);
      }
      if (w.title) {
        const int len = static_cast<int>(std::string_view(w.title).size());
        EXPECT_EQ(screen().text(top, right - len, len), w.title);
        EXPECT_TRUE(screen().all_attr(top, right - len, len, 0x1E));
      }
    });
    route.leave();
    try {
      run(route.args);
    } catch (const OutOfKeys&) {
      ADD_FAILURE() << "out of keys\n" << screen().dump();
    }
  }
}

}  // namespace
}  // namespace mailpal::testing
