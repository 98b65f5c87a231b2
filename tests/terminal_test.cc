// The terminal backend in a real terminal: palsetup started under tmux at various sizes,
// refused when too small or unable to place the cursor, drawn at the top left when larger, and
// the terminal given back when a signal ends it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/tmux_session.h"

namespace mailpal {
namespace {

using testing::TmuxSession;

class TerminalE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::tmux_available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = std::filesystem::temp_directory_path() /
           ("mailpal-terminal-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  TmuxSession::Options options(int columns, int rows) {
    TmuxSession::Options o;
    o.columns = columns;
    o.rows = rows;
    o.directory = dir_.string();
    return o;
  }
  std::filesystem::path dir_;
};

TEST_F(TerminalE2eTest, SmallerThan80x24IsRefusedWithAMessageAndExitCode1) {
  struct Case {
    int columns, rows;
  };
  const Case kCases[] = {{79, 24}, {80, 23}, {60, 20}};
  for (const auto& c : kCases) {
    TmuxSession s;
    ASSERT_TRUE(s.start({PALSETUP_BIN}, options(c.columns, c.rows)));
    auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << c.columns << "x" << c.rows;
    EXPECT_EQ(*status, 1);
    std::string text = s.capture_with_history();
    std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n'; });  // it wraps
    EXPECT_NE(text.find("atleast80columnsand24rowsareneeded"), std::string::npos) << text;
    EXPECT_EQ(text.find("MAIN SETUP"), std::string::npos) << text;  // nothing drawn
    EXPECT_FALSE(std::filesystem::exists(dir_ / "MAILPAL.CFG"));
  }
}

// A terminal that cannot place the cursor, or one ncurses does not know, is refused before
// anything is drawn, with a message that names it.
TEST_F(TerminalE2eTest, ATerminalThatCannotPlaceTheCursorIsRefused) {
  struct Case {
    const char* term;
    const char* message;
  };
  const Case kCases[] = {
      {"dumb", "palsetup: cannot drive a terminal of type \"dumb\": it cannot place the cursor"},
      {"no-such-terminal", "palsetup: cannot drive a terminal of type \"no-such-terminal\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.term);
    TmuxSession s;
    TmuxSession::Options o = options(80, 25);
    o.env["TERM"] = c.term;
    ASSERT_TRUE(s.start({PALSETUP_BIN}, o));
    auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_NE(s.capture_with_history().find(c.message), std::string::npos)
        << s.capture_with_history();
    EXPECT_EQ(s.capture().find("MAIN SETUP"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "MAILPAL.CFG"));
  }
}

TEST_F(TerminalE2eTest, ShowsCp437AsUnicodeAtTheTopLeftOfALargerTerminal) {
  TmuxSession s;
  ASSERT_TRUE(s.start({PALSETUP_BIN}, options(100, 30)));
  ASSERT_TRUE(s.wait_for("MAIN SETUP")) << s.capture();
  auto lines = s.lines();
  ASSERT_GE(lines.size(), 25u);
  EXPECT_EQ(lines[0].rfind("\u250C\u2500", 0), 0u) << lines[0];  // the banner's single line
  EXPECT_NE(lines[1].find("\u25A0MAIL-PAL\u25A03.40\u25A0SETUP\u25A0"), std::string::npos);
  EXPECT_NE(lines[6].find("\u2550 MAIN SETUP \u2557"), std::string::npos) << lines[6];
  EXPECT_EQ(lines[5].rfind("\u2592\u2592\u2592", 0), 0u) << lines[5];  // the shaded background
  // Row 24 is the PC's last: 80 horizontal lines and nothing beyond column 80.
  std::string bottom;
  for (int i = 0; i < 80; ++i) bottom += "\u2500";
  EXPECT_EQ(lines[24], bottom);
  for (size_t r = 25; r < lines.size(); ++r) EXPECT_EQ(lines[r], "") << r;
  // The keyboard reaches the program: Esc closes the menu, which then opens again.
  s.send_keys({"Down", "Down", "Escape"});
  ASSERT_TRUE(s.wait_for("MAIN SETUP"));
}

TEST_F(TerminalE2eTest, ShrunkDuringTheRunItShowsANoticeAndRefusesKeysUntilLargeAgain) {
  TmuxSession s;
  ASSERT_TRUE(s.start({PALSETUP_BIN}, options(80, 25)));
  ASSERT_TRUE(s.wait_for("MAIN SETUP"));
  struct Case {
    int columns, rows;
  };
  const Case kCases[] = {{60, 20}, {79, 25}, {80, 23}};
  bool first = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows);
    s.resize(c.columns, c.rows);
    ASSERT_TRUE(s.wait_for_absent("MAIN SETUP")) << s.capture();
    std::string text = s.capture();
    std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n'; });  // it wraps
    EXPECT_NE(text.find("atleast80columnsand24rows"), std::string::npos) << s.capture();
    if (first) {
      // Pressed blind, a key would act on a screen no one sees: it is refused with the bell.
      s.send_keys({"Enter"});
      ASSERT_TRUE(s.wait_for_bell());
      first = false;
    }
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for("MAIN SETUP")) << s.capture();
    EXPECT_EQ(s.capture().find("SYSTEM PATHNAMES"), std::string::npos) << s.capture();
  }
  // 80x24 is large enough: the screen comes back without the notice, and keys reach the
  // program again.
  s.resize(80, 24);
  ASSERT_TRUE(s.wait_for_absent("enlarge")) << s.capture();
  ASSERT_TRUE(s.wait_for("MAIN SETUP")) << s.capture();
  EXPECT_EQ(s.lines().size(), 24u);
  s.send_keys({"Enter"});
  EXPECT_TRUE(s.wait_for("SYSTEM PATHNAMES")) << s.capture();
}

TEST_F(TerminalE2eTest, ASignalRestoresTheTerminalAndEndsTheProgram) {
  TmuxSession s;
  ASSERT_TRUE(s.start({PALSETUP_BIN}, options(80, 25)));
  ASSERT_TRUE(s.wait_for("MAIN SETUP"));
  const int pid = s.pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  auto status = s.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 128 + SIGTERM);  // the signal's own course after the restore
  // Full-screen mode was left: the terminal's own screen is back, without the menu.
  EXPECT_EQ(s.capture().find("MAIN SETUP"), std::string::npos) << s.capture();
  EXPECT_EQ(s.pane_format("#{alternate_on}"), "0\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "MAILPAL.CFG"));
}

}  // namespace
}  // namespace mailpal
