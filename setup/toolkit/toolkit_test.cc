// The screen primitives, and the keyboard as the toolkit waits on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/toolkit/toolkit_fixture.h"

namespace mailpal::testing {
namespace {

TEST_F(ToolkitTest, RunningOutOfScriptedKeysFailsInsteadOfWaiting) {
  MenuDefinition m = main_menu();
  EXPECT_THROW(
      tk.wn_menu(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B, m, MenuClose::kStayOpen, ""),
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
  tk.wn_menu(WindowStyle::kFramedShadow, 6, 4, 21, 11, 0x07, 0x0B, m, MenuClose::kStayOpen, "");
  EXPECT_EQ(last, 3);
}

}  // namespace
}  // namespace mailpal::testing
