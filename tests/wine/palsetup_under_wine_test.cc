// palsetup.exe, the Windows build, under wine in a real terminal (tmux): driven through an
// edit and a save with the same keys as the Linux build, it writes the same file byte for
// byte, and it gives the console back with its last words. scripts/wine-tests.sh runs it with
// PALSETUP_EXE (the Windows program), WINE and WINEPREFIX in the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/binary_world.h"
#include "tests/tmux_session.h"

namespace mailpal::testing {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
 public:
  ScratchFolder() {
    char tmpl[] = "/tmp/pswine-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

// A key round trip the test can see: Enter opens System Paths, Esc closes it again, each sent
// again until the screen answers. Wine's console, the first time a program of a fresh build and
// prefix draws on a terminal, can drop the keys of its first seconds; once one key has come
// back as a screen, the keys after it are taken. A key that only came late is harmless: a
// second Enter opens the first path's field, which Esc leaves as it was, and the Esc sent
// again then closes the window. The session is left where it began, in the main menu on
// System Paths.
void round_trip(TmuxSession& t) {
  constexpr auto kAnswer = std::chrono::seconds(5);
  constexpr int kTries = 12;
  int tries = 0;
  do t.send_keys({"Enter"});
  while (!t.wait_for("SYSTEM PATHNAMES", kAnswer) && ++tries < kTries);
  ASSERT_LT(tries, kTries) << "the console took no Enter: " << t.capture();
  tries = 0;
  do t.send_keys({"Escape"});
  while (!t.wait_for_absent("SYSTEM PATHNAMES", kAnswer) && ++tries < kTries);
  ASSERT_LT(tries, kTries) << "the console took no Esc: " << t.capture();
}

// The keys of one session: paths, the deputy's name edited with Home and End (é typed in
// UTF-8), the address, two flags, two days, a time slot, then Quit & Save. Each step waits for
// the screen it leads to, so no key is sent ahead of the program.
void edit_and_save(TmuxSession& t) {
  ASSERT_TRUE(t.wait_for("MAIN SETUP", std::chrono::seconds(90))) << t.capture();
  round_trip(t);
  if (::testing::Test::HasFatalFailure()) return;
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("SYSTEM PATHNAMES")) << t.capture();
  t.send_keys({"Enter"});
  t.type("C:\\FIDO\\NETMAIL");
  t.send_keys({"Enter", "Down", "Enter"});
  t.type("C:\\FIDO\\MAILPAL.LOG");
  t.send_keys({"Enter", "Down", "Enter"});
  t.type("c:\\fido\\sema");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("C:\\FIDO\\SEMA")) << t.capture();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_absent("SYSTEM PATHNAMES")) << t.capture();

  t.send_keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("MAILPAL NAME")) << t.capture();
  t.type("XXXXDeputy");
  // Home and End as xterm sends them (the only forms wine's console knows them by). The field
  // types over what stands.
  t.send_bytes("\x1b[H");
  t.type("Caf\u00e9");
  t.send_bytes("\x1b[F");
  t.type("!");
  ASSERT_TRUE(t.wait_for("Caf\u00e9Deputy!")) << t.capture();
  t.send_keys({"Enter", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for("MAIL-PAL ADDRESS")) << t.capture();
  t.type("2:280/1234.5");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for_absent("MAIL-PAL ADDRESS")) << t.capture();

  t.send_keys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for(" FLAGS ")) << t.capture();
  t.send_keys({"Enter", "Up", "Enter", "Escape"});
  ASSERT_TRUE(t.wait_for_absent(" FLAGS ")) << t.capture();

  t.send_keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("DAYS OF WEEK")) << t.capture();
  t.send_keys({"Enter", "Down", "Down", "Enter", "Escape"});
  ASSERT_TRUE(t.wait_for_absent("DAYS OF WEEK")) << t.capture();

  t.send_keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("ACTIVE TIMESLOT")) << t.capture();
  t.type("08001700");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Active Timeslot : 08:00-17:00")) << t.capture();

  t.send_keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for("Are you sure (Y/N) _ Y")) << t.capture();
  t.send_keys({"Enter"});
}

struct Session {
  std::string file;    // MAILPAL.CFG as saved
  std::string screen;  // the terminal once the program has ended
  std::optional<int> status;
};

// Runs program (its command line) in folder on an 80x25 terminal through the keys.
Session run_session(const std::vector<std::string>& program, const fs::path& folder,
                    const std::map<std::string, std::string>& env) {
  Session s;
  TmuxSession t;
  TmuxSession::Options options;
  options.directory = folder.string();
  for (const auto& [k, v] : env) options.env[k] = v;
  if (!t.start(program, options)) {
    ADD_FAILURE() << "tmux did not start " << program.front();
    return s;
  }
  edit_and_save(t);
  s.status = t.wait_exit(std::chrono::seconds(30));
  // Wine's console may have scrolled the last words off the top of the pane.
  s.screen = t.capture_with_history();
  t.kill();
  // The one file the session leaves, whatever the case of its name.
  for (const auto& e : fs::directory_iterator(folder)) s.file = slurp(e.path());
  return s;
}

// palsetup.exe under wine: its command line and the environment of wine's console, which
// reads the terminal's bytes and draws with its own escape sequences. Empty where
// scripts/wine-tests.sh did not say where the program and wine are.
struct WinePalsetup {
  std::vector<std::string> program;
  std::map<std::string, std::string> env;
};
std::optional<WinePalsetup> wine_palsetup() {
  const char* exe = std::getenv("PALSETUP_EXE");
  const char* wine = std::getenv("WINE");
  const char* prefix = std::getenv("WINEPREFIX");
  if (!(exe && *exe && wine && *wine && prefix && *prefix)) return std::nullopt;
  return WinePalsetup{{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", wine, exe},
                      {{"TERM", "xterm"},
                       {"WINEDEBUG", "-all"},
                       {"WINEDLLOVERRIDES", "mscoree=;mshtml="},
                       {"WINEPREFIX", prefix}}};
}
constexpr const char* kRunByTheScript =
    "run by scripts/wine-tests.sh, which sets PALSETUP_EXE, WINE and WINEPREFIX";

TEST(PalsetupUnderWine, AnEditAndASaveWriteTheLinuxBuildsFileAndTheConsoleComesBack) {
  const std::optional<WinePalsetup> wine = wine_palsetup();
  ASSERT_TRUE(wine) << kRunByTheScript;
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";

  ScratchFolder linux_dir, wine_dir;
  ASSERT_FALSE(linux_dir.path.empty());
  ASSERT_FALSE(wine_dir.path.empty());
  const Session linux_run = run_session({PALSETUP_BIN}, linux_dir.path, {{"TERM", "xterm"}});
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(linux_run.status, 0) << linux_run.screen;

  const Session wine_run = run_session(wine->program, wine_dir.path, wine->env);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(wine_run.status, 0) << wine_run.screen;

  ASSERT_EQ(linux_run.file.size(), 1136u);
  EXPECT_EQ(linux_run.file.substr(136, 12), std::string("Caf\x82" "Deputy!\0", 12));
  EXPECT_TRUE(wine_run.file == linux_run.file) << "the two builds saved different files";
  for (size_t i = 0; i < std::min(wine_run.file.size(), linux_run.file.size()); ++i) {
    if (wine_run.file[i] != linux_run.file[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      break;
    }
  }
  // The program's own screen is gone and its last words stand on the console.
  EXPECT_EQ(wine_run.screen.find("MAIN SETUP"), std::string::npos) << wine_run.screen;
  EXPECT_NE(wine_run.screen.find("Exit PALSETUP"), std::string::npos) << wine_run.screen;
}

// On a terminal of 24 rows, as on Linux: nothing scrolls off the top (the frame's top border
// stands on the first row, the shade on the last), and a help line takes the last row while it
// is shown.
TEST(PalsetupUnderWine, On80x24TheFrameStaysWholeAsOnLinux) {
  const std::optional<WinePalsetup> wine = wine_palsetup();
  ASSERT_TRUE(wine) << kRunByTheScript;
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
  ScratchFolder folder;
  ASSERT_FALSE(folder.path.empty());
  TmuxSession t;
  TmuxSession::Options options;
  options.rows = 24;
  options.directory = folder.path.string();
  for (const auto& [k, v] : wine->env) options.env[k] = v;
  ASSERT_TRUE(t.start(wine->program, options));
  std::string shade;
  for (int i = 0; i < 80; ++i) shade += "\u2592";
  using Lines = std::vector<std::string>;
  const auto last_row_is = [](const std::string& text) {
    return [text](const Lines& l) { return l.size() == 24 && l.back() == text; };
  };
  ASSERT_TRUE(t.wait_for("Quit & Abort", std::chrono::seconds(90))) << t.capture();
  ASSERT_TRUE(t.wait_until(last_row_is(shade))) << t.capture();
  Lines lines = t.lines();
  ASSERT_EQ(lines.size(), 24u) << t.capture();
  EXPECT_EQ(lines.front().rfind("\u250c\u2500", 0), 0u) << t.capture();
  EXPECT_EQ(lines.back(), shade) << t.capture();
  EXPECT_EQ(t.pane_format("#{history_size}"), "0\n") << t.capture_with_history();

  // F1 in the first path's field.
  round_trip(t);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("SYSTEM PATHNAMES")) << t.capture();
  t.send_keys({"Enter", "F1"});
  ASSERT_TRUE(t.wait_until([&](const Lines& l) { return l.size() == 24 && l.back() != shade; }))
      << t.capture();
  lines = t.lines();
  EXPECT_EQ(lines.front().rfind("\u250c\u2500", 0), 0u) << t.capture();
  EXPECT_NE(lines.back().find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
            std::string::npos)
      << t.capture();
  t.send_keys({"Escape"});  // closes the help line only
  ASSERT_TRUE(t.wait_until(last_row_is(shade))) << t.capture();
  t.send_keys({"Enter", "Escape"});  // the field stored as it was, the window closed
  ASSERT_TRUE(t.wait_for_absent("SYSTEM PATHNAMES")) << t.capture();
  t.send_keys({"Up", "Enter"});  // Quit & Abort
  EXPECT_EQ(t.wait_exit(), 0) << t.capture();
}

}  // namespace
}  // namespace mailpal::testing
