// Runs the real palsetup in a real terminal (tmux): a first configuration made with the keys a
// sysop would press, checked on the screen and byte for byte in the saved file, and then used
// by the real mailpal to forward a message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setup/config_file.h"
#include "tests/tmux_session.h"

namespace mailpal::testing {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The entry of folder whose name is name without regard to case, or an empty path.
fs::path find_entry(const fs::path& folder, const std::string& name) {
  for (const auto& e : fs::directory_iterator(folder)) {
    if (upper(e.path().filename().string()) == upper(name)) return e.path();
  }
  return {};
}

void put(std::string& bytes, size_t offset, std::string_view text) {
  bytes.replace(offset, text.size(), text);
}

// A stored message of 190 header bytes and its text, to the name given.
std::string stored_message(std::string_view to) {
  std::string m(190, '\0');
  put(m, 0, "Some Sender");
  put(m, 36, to);
  put(m, 72, "Hello");
  put(m, 144, "22 Dec 26  10:00:00");
  auto word = [&](size_t offset, int v) {
    m[offset] = static_cast<char>(v & 0xFF);
    m[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  word(166, 1);       // destNode
  word(168, 2);       // origNode
  word(172, 280);     // origNet
  word(174, 280);     // destNet
  word(186, 0x0100);  // Local
  return m + "Are you there?\r" + std::string(1, '\0');
}

class PalsetupTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "tmux is not installed";
    char tmpl[] = "/tmp/pse2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::create_directories(dir / "netmail");
    fs::create_directories(dir / "sema");
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  fs::path dir;
};

TEST_F(PalsetupTerminal, FirstConfigurationMadeWithTheKeysDrivesTheForwarder) {
  TmuxSession t;
  TmuxSession::Options options;
  // Started in another folder: the argument's folder is where the file is edited.
  options.directory = (dir / "sema").string();
  options.env["TASK"] = "7";
  // Started from a shell that shows its exit code on the line after what it leaves on the
  // terminal and then keeps the pane as it is until the session ends.
  ASSERT_TRUE(t.start({"/bin/sh", "-c",
                       std::string("'") + PALSETUP_BIN + "' " + shell_quote(dir.string()) +
                           "/mailpal.cfg; printf '[exit %d]\\n' $?; exec sleep 120"},
                      options));
  ASSERT_TRUE(t.wait_for("Active Configuration File : MAILPAL.CFG")) << t.capture();
  ASSERT_TRUE(t.wait_for("MAIN SETUP")) << t.capture();
  EXPECT_NE(t.capture().find("\u25A0MAIL-PAL\u25A03.40\u25A0SETUP\u25A0"), std::string::npos);

  const std::string d = dir.string();
  // System Paths: the netmail folder typed with a closing backslash, the log file with the
  // TASK marker, the semaphore folder.
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("SYSTEM PATHNAMES"));
  t.send_keys({"Enter"});
  t.type(d + "/netmail\\");
  t.send_keys({"Enter", "Down", "Enter"});
  t.type(d + "/mail$task$.log");
  t.send_keys({"Enter", "Down", "Enter"});
  t.type(d + "/sema");
  t.send_keys({"Enter"});
  // The log row shows where the forwarder will write under TASK 7.
  ASSERT_TRUE(t.wait_for(upper(d) + "/MAIL7.LOG")) << t.capture();
  EXPECT_NE(t.capture().find(upper(d) + "/NETMAIL "), std::string::npos) << t.capture();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_absent("SYSTEM PATHNAMES"));

  // The deputy's name (é typed in UTF-8) and address.
  t.send_keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("MAILPAL NAME"));
  t.type("Caf\u00e9 Deputy");
  t.send_keys({"Enter", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for("MAIL-PAL ADDRESS"));
  t.type("2:280/1234.5");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for_absent("MAIL-PAL ADDRESS"));

  // The first include name.
  t.send_keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("INCLUDED MAIL"));
  t.send_keys({"Enter"});
  t.type("Sysop Name");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("SYSOP NAME"));
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_absent("INCLUDED MAIL"));

  // Flags Crash and Kill.
  t.send_keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for(" FLAGS "));
  t.send_keys({"Enter", "Up", "Enter", "Escape"});
  ASSERT_TRUE(t.wait_for_absent(" FLAGS "));

  // Monday to Friday.
  t.send_keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("DAYS OF WEEK"));
  t.send_keys(
      {"Enter", "Down", "Enter", "Down", "Enter", "Down", "Enter", "Down", "Enter", "Escape"});
  ASSERT_TRUE(t.wait_for("Active Weekdays : XXXXX--")) << t.capture();

  // The whole day as the time slot.
  t.send_keys({"Down", "Enter"});
  ASSERT_TRUE(t.wait_for("ACTIVE TIMESLOT"));
  t.type("00002359");
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("Active Timeslot : 00:00-23:59")) << t.capture();

  // Quit & Save, answered with Enter.
  t.send_keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.wait_for("Are you sure (Y/N) _ Y")) << t.capture();
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_for("[exit ")) << t.capture();
  // The terminal is back as it was, with the last words in yellow and nothing else, ended by
  // a line feed so that what comes next starts on a line of its own.
  EXPECT_NE(t.capture().find("Exit PALSETUP\n[exit 0]"), std::string::npos) << t.capture();
  EXPECT_NE(t.capture_with_colours().find("Exit PALSETUP"), std::string::npos);
  EXPECT_EQ(t.capture().find("MAIN SETUP"), std::string::npos);
  t.kill();

  const fs::path cfg = find_entry(dir, "MAILPAL.CFG");
  ASSERT_FALSE(cfg.empty());
  EXPECT_TRUE(fs::is_empty(dir / "sema"));
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_FALSE(is_temporary_save_name(e.path().filename().string())) << e.path();
  }
  std::string expected(1136, '\0');
  expected[12] = 3;
  expected[14] = 40;
  put(expected, 16, upper(d) + "/NETMAIL");
  put(expected, 56, upper(d) + "/MAIL$TASK$.LOG");
  put(expected, 96, upper(d) + "/SEMA");
  put(expected, 136, "Caf\x82 Deputy");
  put(expected, 181, "2:280/1234.5");
  put(expected, 226, "SYSOP NAME");
  put(expected, 1026, "XXXXX--");
  put(expected, 1034, "00:00-23:59");
  expected[1046] = static_cast<char>(0x82);  // Crash 0x0002 and Kill 0x0080
  EXPECT_EQ(slurp(cfg), expected);

  // The forwarder runs on it (debug mode: any time of day) and copies the message to the
  // deputy.
  {
    std::ofstream out(dir / "netmail" / "1.msg", std::ios::binary);
    std::string m = stored_message("Sysop Name");
    out.write(m.data(), static_cast<std::streamsize>(m.size()));
  }
  // The message stored a minute ago, after the previous run an hour ago: it is new.
  std::ofstream(dir / "netmail" / "mailpal.tim").close();
  const auto now = fs::last_write_time(dir / "netmail" / "1.msg");
  fs::last_write_time(dir / "netmail" / "1.msg", now - std::chrono::minutes(1));
  fs::last_write_time(dir / "netmail" / "mailpal.tim", now - std::chrono::hours(1));
  auto [code, output] =
      run_command("cd " + shell_quote(d) + " && TASK=7 " + shell_quote(MAILPAL_BIN) + " /D 2>&1");
  EXPECT_EQ(code, 0) << output;
  const fs::path copy = find_entry(dir / "netmail", "2.MSG");
  ASSERT_FALSE(copy.empty()) << output;
  std::string header = slurp(copy).substr(0, 190);
  EXPECT_EQ(header.substr(36, 12), std::string("Caf\x82 Deputy\0", 12));
  EXPECT_FALSE(find_entry(dir, "MAIL7.LOG").empty()) << output;
}

// The rows of the 80x25 screen on the two sizes terminals open at. On 80x24 rows 0 to 23 are
// shown as they are (no window reaches row 23 but the About window's shadow) and the last
// row, which holds the rule, is shown on row 23 while the F1 help line stands there. The key
// that closes the help line only closes it.
TEST_F(PalsetupTerminal, On80x24And80x25EveryWindowShowsAndTheHelpLineTakesTheLastRow) {
  std::string shade, rule;
  for (int i = 0; i < 80; ++i) {
    shade += "\u2592";
    rule += "\u2500";
  }
  for (int rows : {25, 24}) {
    SCOPED_TRACE(rows);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    TmuxSession t;
    TmuxSession::Options options;
    options.rows = rows;
    options.directory = dir.string();
    ASSERT_TRUE(t.start({PALSETUP_BIN}, options));
    ASSERT_TRUE(t.wait_for("MAIN SETUP")) << t.capture();
    std::vector<std::string> lines = t.lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(rows)) << t.capture();
    EXPECT_NE(lines[1].find("\u25A0MAIL-PAL\u25A03.40\u25A0SETUP\u25A0"), std::string::npos);
    EXPECT_NE(lines[17].find("Quit & Abort"), std::string::npos) << lines[17];
    EXPECT_EQ(lines[23], shade);
    if (rows == 25) {
      EXPECT_EQ(lines[24], rule);
    }

    // The About window reaches down to row 22, its shadow to row 23.
    t.send_keys({"Up", "Up", "Up", "Enter"});
    ASSERT_TRUE(t.wait_for("AUTOMATED")) << t.capture();
    lines = t.lines();
    EXPECT_NE(lines[22].find("\u255A"), std::string::npos) << lines[22];
    t.send_keys({"Enter"});
    ASSERT_TRUE(t.wait_for_absent("AUTOMATED")) << t.capture();

    // F1 in the netmail path: the help line on the terminal's last row, then gone again.
    t.send_keys({"Down", "Down", "Down", "Enter"});
    ASSERT_TRUE(t.wait_for("SYSTEM PATHNAMES")) << t.capture();
    t.send_keys({"Enter", "F1"});
    ASSERT_TRUE(t.wait_for("ENTER PATHNAME")) << t.capture();
    lines = t.lines();
    EXPECT_EQ(lines[rows - 1].rfind(" ENTER PATHNAME", 0), 0u) << t.capture();
    if (rows == 25) {
      EXPECT_EQ(lines[23], shade);
    }
    t.send_keys({"x"});
    ASSERT_TRUE(t.wait_for_absent("ENTER PATHNAME")) << t.capture();
    lines = t.lines();
    EXPECT_EQ(lines[23], shade);
    if (rows == 25) {
      EXPECT_EQ(lines[24], rule);
    }
    t.type("/fido");
    t.send_keys({"Enter"});
    ASSERT_TRUE(t.wait_for("/FIDO")) << t.capture();
    EXPECT_EQ(t.capture().find("X/FIDO"), std::string::npos) << t.capture();
    t.kill();
  }
}

// Keys as terminals send them, whatever TERM says (here an xterm's TERM inside tmux, which
// sends other sequences for some keys): each is one key, an unknown sequence is one refused
// key and never Esc and letters, Esc alone still leaves the field at once. A letter in the
// main menu jumps to its entry.
TEST_F(PalsetupTerminal, KeySequencesOfCommonTerminalsAreKeysWhateverTermSays) {
  TmuxSession t;
  TmuxSession::Options options;
  options.rows = 24;
  options.directory = dir.string();
  options.env["TERM"] = "xterm";
  ASSERT_TRUE(t.start({PALSETUP_BIN}, options));
  ASSERT_TRUE(t.wait_for("MAIN SETUP")) << t.capture();
  t.send_keys({"m", "Enter"});  // MailPal Name
  ASSERT_TRUE(t.wait_for("MAILPAL NAME")) << t.capture();
  t.type("abc");
  ASSERT_TRUE(t.wait_for("Name : abc")) << t.capture();
  // Each spelling of Home, then of End: the digit overwrites the first place, the full stop
  // goes after the text.
  const char* const kHomes[] = {"\x1b[1~", "\x1b[7~", "\x1b[H", "\x1bOH"};
  const char* const kEnds[] = {"\x1b[4~", "\x1b[8~", "\x1b[F", "\x1bOF"};
  std::string dots;
  for (int i = 0; i < 4; ++i) {
    t.send_bytes(kHomes[i]);
    t.type(std::to_string(i + 1));
    t.send_bytes(kEnds[i]);
    t.type(".");
    dots += ".";
    ASSERT_TRUE(t.wait_for("Name : " + std::to_string(i + 1) + "bc" + dots)) << t.capture();
  }
  // Delete at the first place, by its sequence.
  t.send_bytes("\x1b[1~\x1b[3~");
  ASSERT_TRUE(t.wait_for("Name : bc....")) << t.capture();
  // Ctrl-Right, which no PC key stands for: refused with the bell, nothing typed.
  t.send_bytes("\x1b[1;5C");
  ASSERT_TRUE(t.wait_for_bell()) << t.capture();
  t.type("!");
  ASSERT_TRUE(t.wait_for("Name : !c....")) << t.capture();
  // F1 in both spellings; the key that closes the help is not typed.
  for (const char* f1 : {"\x1b[11~", "\x1bOP"}) {
    t.send_bytes(f1);
    ASSERT_TRUE(t.wait_for("ENTER YOUR MAILPAL NAME HERE")) << t.capture();
    EXPECT_EQ(t.lines()[23].rfind(" ENTER YOUR MAILPAL NAME HERE", 0), 0u) << t.capture();
    t.type("q");
    ASSERT_TRUE(t.wait_for_absent("ENTER YOUR MAILPAL NAME HERE")) << t.capture();
  }
  EXPECT_NE(t.capture().find("Name : !c...."), std::string::npos) << t.capture();
  t.send_keys({"Escape"});
  ASSERT_TRUE(t.wait_for_absent("MAILPAL NAME")) << t.capture();
  // The name stayed as typed: Quit & Save writes it.
  t.send_keys({"q", "Enter"});
  ASSERT_TRUE(t.wait_for("Are you sure (Y/N) _ Y")) << t.capture();
  t.send_keys({"Enter"});
  ASSERT_TRUE(t.wait_exit().has_value());
  const fs::path cfg = find_entry(dir, "MAILPAL.CFG");
  ASSERT_FALSE(cfg.empty());
  EXPECT_EQ(slurp(cfg).substr(136, 8), std::string("!c....\0\0", 8));
}

// Quit & Save over a file that is already there, in the real binary on a real disk: the file
// under whatever spelling it has is replaced whole (no second file beside it, no temporary
// left), or, when it is read-only, left as it was with the failure window and exit code 1.
TEST_F(PalsetupTerminal, SaveReplacesTheFileUnderItsOwnSpellingOrReportsWhyNot) {
  struct Case {
    const char* what;
    const char* on_disk;   // the existing file's spelling
    const char* argument;  // nullptr for none
    bool read_only;
  };
  const Case cases[] = {
      {"upper case, no argument", "MAILPAL.CFG", nullptr, false},
      {"mixed case, no argument", "Mailpal.Cfg", nullptr, false},
      {"upper case, named in lower case", "MY.CFG", "my.cfg", false},
      {"read-only file", "MAILPAL.CFG", nullptr, true},
  };
  // A current file with what the setup program always changes: a flag bit outside the six
  // and a byte at offset 1033.
  std::string old(1136, '\0');
  old[12] = 3;
  old[14] = 40;
  put(old, 136, "Old Deputy");
  put(old, 1026, "XXXXX--Q");
  old[1046] = 0x12;  // Crash and 0x10
  std::string rewritten = old;
  rewritten[1033] = '\0';
  rewritten[1046] = 0x02;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    const fs::path file = dir / c.on_disk;
    {
      std::ofstream out(file, std::ios::binary);
      out.write(old.data(), static_cast<std::streamsize>(old.size()));
    }
    if (c.read_only) fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);

    TmuxSession t;
    TmuxSession::Options options;
    options.directory = dir.string();
    std::string command = std::string("'") + PALSETUP_BIN + "'";
    if (c.argument) command += std::string(" ") + c.argument;
    ASSERT_TRUE(t.start(
        {"/bin/sh", "-c", command + "; printf '\\n[exit %d]\\n' $?; exec sleep 120"}, options));
    ASSERT_TRUE(t.wait_for("MAIN SETUP")) << t.capture();
    ASSERT_TRUE(t.wait_for_absent("CONFIGURATION FILE")) << t.capture();
    // Up twice wraps to Quit & Save; Enter keeps the preset Y.
    t.send_keys({"Up", "Up", "Enter"});
    ASSERT_TRUE(t.wait_for("Are you sure (Y/N) _ Y")) << t.capture();
    t.send_keys({"Enter"});
    if (c.read_only) {
      ASSERT_TRUE(t.wait_for("SETUP IS NOT SAVED !")) << t.capture();
      EXPECT_NE(t.capture().find("Permission denied"), std::string::npos) << t.capture();
    }
    ASSERT_TRUE(t.wait_for("[exit ")) << t.capture();
    EXPECT_NE(t.capture().find(c.read_only ? "[exit 1]" : "[exit 0]"), std::string::npos)
        << t.capture();
    t.kill();

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{c.on_disk});
    EXPECT_EQ(slurp(file), c.read_only ? old : rewritten);
    if (c.read_only) fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  }
}

}  // namespace
}  // namespace mailpal::testing
