// mailpal.exe under wine against this build's mailpal: the same netmail folder (names in mixed
// case, a configuration on C:\...) forwarded by each, and what they leave compared byte for
// byte, apart from the moment of forwarding, which each copy takes from its own run's clock.
// The folder is walked in the system's directory order (wine's comes sorted, as NTFS's does),
// so the copies are matched by the message they carry and the scan's lines compared as a set.
// scripts/wine-tests.sh runs it with MAILPAL_EXE (the Windows program), WINE and WINEPREFIX in
// the environment, while it holds the wine server up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "tests/binary_world.h"

namespace mailpal {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::slurp;
using testing::spit;

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// The names in a folder, in lower case, sorted: Windows keeps the spelling the forwarder
// gives a new copy, POSIX gives it in lower case.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(folder)) out.push_back(lower(e.path().filename().string()));
  std::sort(out.begin(), out.end());
  return out;
}

fs::path entry(const fs::path& folder, const std::string& lower_name) {
  for (auto& e : fs::directory_iterator(folder)) {
    if (lower(e.path().filename().string()) == lower_name) return e.path();
  }
  return folder / lower_name;
}

// A copy with the moment of its forwarding blanked out: the header's DateTime, the MSGID
// serial (the time's low bits) and the date of the "* Forwarded on" note.
std::string without_the_moment(std::string copy) {
  if (copy.size() < 190) return copy;
  for (size_t i = 144; i < 164; ++i) copy[i] = '#';
  std::string text = copy.substr(190);
  text = std::regex_replace(text, std::regex("(\\x01MSGID: [^ \\r]+ )[ 0-9a-f]{8}\\r"), "$1########\r");
  // The note ends with CR, as the copy's lines do.
  text = std::regex_replace(text, std::regex("(\\* Forwarded on )[^\\r\\n]{24}(\\r)"),
                            "$1<date>$2");
  return copy.substr(0, 190) + text;
}

// Lines (ended by CR or LF), sorted, with the times of day and dates blanked out.
std::vector<std::string> lines_without_times(const std::string& text) {
  const std::string blanked = std::regex_replace(
      text, std::regex("[0-9]|\\b(Sun|Mon|Tue|Wed|Thu|Fri|Sat|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|"
                       "Sep|Oct|Nov|Dec)\\b"),
      "#");
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= blanked.size(); ++i) {
    if (i == blanked.size() || blanked[i] == '\r' || blanked[i] == '\n') {
      out.push_back(blanked.substr(start, i - start) + (i < blanked.size() ? blanked[i] : ' '));
      start = i + 1;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Each copy in a netmail folder by its sender (the header's first field).
std::map<std::string, std::string> copies_by_sender(const fs::path& folder,
                                                    const std::vector<std::string>& names) {
  std::map<std::string, std::string> out;
  for (const std::string& n : names) {
    const std::string bytes = slurp(entry(folder, n));
    out[bytes.substr(0, bytes.find('\0'))] = bytes;
  }
  return out;
}

// Runs binary in dir, without a terminal, and waits for it (at most a minute).
Outcome run_in(const fs::path& dir, const std::string& binary,
               const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env) {
  const pid_t pid = testing::start_in_own_session(dir, binary, args, env);
  Outcome o;
  int status = 0;
  if (!testing::poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                           std::chrono::seconds(60))) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return o;
  }
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = slurp(dir / ".stdout");
  o.err = slurp(dir / ".stderr");
  fs::remove(dir / ".stdout");
  fs::remove(dir / ".stderr");
  return o;
}

// One run's tree: the configuration in the folder named as on drive C, its netmail folder
// with messages under names of every case, an old run timestamp.
void make_tree(const fs::path& c_root, const std::string& name) {
  const fs::path top = c_root / name;
  fs::create_directories(top / "Fido" / "NetMail");
  fs::create_directories(top / "Fido" / "sema");
  ConfigRecord config = testing::always_open_config('C');
  const std::string fido = "C:\\" + name + "\\FIDO\\";
  set_field_text(config.netmail_path, fido + "NETMAIL");
  set_field_text(config.logging_file, fido + "MAILPAL.LOG");
  set_field_text(config.semaphore_path, fido + "SEMA");
  set_field_text(config.include_names[1], "JOHN SMITH");
  set_field_text(config.exclude_names[0], "ROBOT");
  testing::write_config_file(top / "MAILPAL.CFG", config);
  const fs::path nm = top / "Fido" / "NetMail";
  spit(nm / "1.msg", testing::stored_message("Alice", "Sysop", "Hello Sysop\r\xFE square\r"));
  spit(nm / "2.MSG", testing::stored_message("Bob", "Nobody", "Not for us\r"));
  spit(nm / "3.Msg", testing::stored_message("Carol", "John Smith", "\x01MSGID: 1:2/3 abc\rHi\r"));
  spit(nm / "10.mSG", testing::stored_message("Robot Daemon", "Sysop", "Excluded\r"));
  spit(nm / "Mailpal.Tim", "");
  testing::set_mtime(nm / "Mailpal.Tim", 776250000);  // 1994, before every message
}

TEST(WindowsProgram, ForwardsUnderWineAsTheLinuxProgramDoes) {
  const std::string exe = env_or_empty("MAILPAL_EXE");
  const std::string wine = env_or_empty("WINE");
  const std::string prefix = env_or_empty("WINEPREFIX");
  ASSERT_FALSE(exe.empty() || wine.empty() || prefix.empty())
      << "run by scripts/wine-tests.sh, which sets MAILPAL_EXE, WINE and WINEPREFIX";

  // The folder's name is upper case in the configuration, mixed on disk.
  char tmpl[] = "/tmp/mailpal-wine-linux-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path linux_c = tmpl;
  const std::string name = "MAILPAL-E2E-" + linux_c.filename().string().substr(18);
  const fs::path wine_c = fs::path(prefix) / "drive_c";
  make_tree(linux_c, name);
  make_tree(wine_c, name);
  const std::string mixed = name.substr(0, 8) + lower(name.substr(8));
  fs::rename(wine_c / name, wine_c / mixed);

  std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"},
                                            {"TZ", "UTC"}, {"MAILPAL_DRIVE_C", linux_c.string()}};
  // The configuration named by its DOS path on drive C, as a Windows sysop's scheduled task
  // would name it.
  const std::string config = "/C=C:\\" + name + "\\MAILPAL.CFG";
  Outcome on_linux = run_in(linux_c / name, MAILPAL_BIN, {config}, env);
  env.erase("MAILPAL_DRIVE_C");
  env["WINEPREFIX"] = prefix;
  env["WINEDEBUG"] = "-all";
  env["HOME"] = env_or_empty("HOME");
  Outcome on_wine = run_in(wine_c / mixed, wine, {exe, config}, env);

  EXPECT_EQ(on_linux.code, 0) << on_linux.err;
  EXPECT_EQ(on_wine.code, 0) << on_wine.err;
  // What comes before the scan and after it, exactly; the scan's lines in any order. The
  // walk ends with the lines of the copies it wrote, then the timestamp's line.
  const std::string scan_start = "1994\n";
  const std::string scan_end = "\n\xFE Creating new timestamp";
  const size_t start = on_linux.out.find(scan_start), end = on_linux.out.find(scan_end);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(on_wine.out.substr(0, start), on_linux.out.substr(0, start));
  EXPECT_EQ(on_wine.out.substr(on_wine.out.find(scan_end)), on_linux.out.substr(end));
  EXPECT_EQ(lines_without_times(on_wine.out), lines_without_times(on_linux.out));
  EXPECT_EQ(on_wine.err, on_linux.err);

  const fs::path nm_linux = linux_c / name / "Fido" / "NetMail";
  const fs::path nm_wine = wine_c / mixed / "Fido" / "NetMail";
  // The run's journal stays, emptied, beside the messages on both systems, and so do the
  // record of forwarded messages and the MSGID serials.
  const std::vector<std::string> want = {".mailpal.fwd", ".mailpal.jnl", ".mailpal.ser",
                                         "1.msg",        "10.msg",       "11.msg",
                                         "12.msg",       "2.msg",        "3.msg",
                                         "mailpal.tim"};
  EXPECT_EQ(names_in(nm_linux), want);
  EXPECT_EQ(names_in(nm_wine), want);
  const auto copies_linux = copies_by_sender(nm_linux, {"11.msg", "12.msg"});
  const auto copies_wine = copies_by_sender(nm_wine, {"11.msg", "12.msg"});
  ASSERT_EQ(copies_linux.size(), 2u);
  for (const char* sender : {"Alice", "Carol"}) {
    SCOPED_TRACE(sender);
    ASSERT_TRUE(copies_linux.count(sender) && copies_wine.count(sender));
    const std::string& l = copies_linux.at(sender);
    const std::string& w = copies_wine.at(sender);
    EXPECT_EQ(w.size(), l.size());
    EXPECT_EQ(without_the_moment(w), without_the_moment(l));
  }
  EXPECT_EQ(lines_without_times(slurp(entry(wine_c / mixed / "Fido", "mailpal.log"))),
            lines_without_times(slurp(entry(linux_c / name / "Fido", "mailpal.log"))));
  // Only the request to rescan is left for the mailer.
  for (const fs::path& top : {linux_c / name, wine_c / mixed}) {
    EXPECT_EQ(names_in(top / "Fido" / "sema"), std::vector<std::string>{"fdrescan.now"}) << top;
  }

  fs::remove_all(linux_c);
  fs::remove_all(wine_c / mixed);
}

}  // namespace
}  // namespace mailpal
