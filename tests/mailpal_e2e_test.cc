// Runs the real mailpal binary in a scratch folder: exit codes, the exact bytes of standard
// output and standard error, what it leaves on disk, the bundled sample, and signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/config_record.h"
#include "tests/binary_world.h"

namespace mailpal {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::slurp;
using testing::spit;

// Seconds of a UTC calendar time (the runs use TZ=UTC).
int64_t utc(int year, int month, int day, int hour, int minute, int second) {
  // struct tm counts years from 1900 and months from 0, so 1994-08-07 is stored as tm_year 94 and
  // tm_mon 7. Fields not set here stay 0. timegm reads the result as UTC, whatever zone the test
  // process itself runs in.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<int64_t>(timegm(&tm));
}

// Sets access and modification time alike. A failed ASSERT in here leaves only this helper; the
// calling test goes on with the file's old time.
void set_mtime(const fs::path& p, int64_t sec, long nsec = 0) {
  timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// A file that can't be read gives -1 seconds, which is below any real run time, so the "renewed
// since t0" checks fail on a missing timestamp instead of passing.
timespec mtime_of(const fs::path& p) {
  struct stat st {};
  if (stat(p.c_str(), &st) != 0) return {-1, 0};
  return st.st_mtim;
}

// Each test gets its own folder, environment and configuration. Changes to env count from the next
// start(); changes to config reach the binary only after another write_config(), because SetUp has
// already written the file once.
class MailpalBinary : public ::testing::Test {
 public:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this has to be a writable array, not a pointer to
    // a literal.
    char tmpl[] = "/tmp/mailpal-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    fs::create_directories(dir / "fido" / "netmail");
    fs::create_directories(dir / "fido" / "sema");
    env = testing::run_environment(dir);
    config = testing::always_open_config();
    write_config();
    spit(tim_path(), "");
    // The date is the one kWork expects in its "Last run" line. The extra quarter second lets
    // tests notice a timestamp that was rewritten with the same whole second.
    set_mtime(tim_path(), utc(1994, 8, 7, 9, 0, 0), 250000000);
  }
  void TearDown() override { fs::remove_all(dir); }

  void write_config(const fs::path& where = {}) {
    testing::write_config_file(where.empty() ? dir / "MAILPAL.CFG" : where, config);
  }
  fs::path tim_path() const { return dir / "fido" / "netmail" / "MAILPAL.TIM"; }
  fs::path sema(std::string_view name) const { return dir / "fido" / "sema" / name; }

  // Starts mailpal in dir with args and env, output into files, in a session of its own so
  // that it has no terminal for the banner.
  pid_t start(const std::vector<std::string>& args) {
    // Returns at once, with the run still going. finish() must collect it before another start()
    // in this folder, since both runs would use the same .stdout and .stderr.
    return testing::start_in_own_session(dir, MAILPAL_BIN, args, env);
  }
  Outcome finish(pid_t pid) {
    Outcome o;
    int status = 0;
    // Waiting comes first: only after the process has ended are the output files complete.
    waitpid(pid, &status, 0);
    // A run killed by a signal is reported as 128 plus its number, as a shell does: SIGTERM (15)
    // gives 143. A test that expects 1 after a signal therefore also proves that the program
    // caught it and exited by itself.
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = slurp(dir / ".stdout");
    o.err = slurp(dir / ".stderr");
    return o;
  }
  Outcome run(const std::vector<std::string>& args) { return finish(start(args)); }

  fs::path dir;
  std::map<std::string, std::string> env;
  ConfigRecord config;
};

// Output is compared byte for byte. \xFE is the CP437 square; the space after it also ends the hex
// escape, which would otherwise take in any hex digits that follow.
const std::string kStart = "\xFE Using : MAILPAL.CFG\n\xFE Reading configuration file\n";
// The part shared by runs that get past the time window. Debug mode adds its own line before it,
// and each test appends the closing lines it expects.
const std::string kWork =
    "\xFE Opening logfile...\n\xFE Creating semaphore files...\n"
    "\xFE 1 names active to search...\n\xFE 0 names active to reject...\n"
    "\xFE Getting old timestamp...\n\xFE Last run : Sun Aug 07 09:00:00 1994\n";

TEST_F(MailpalBinary, DebugRunReportsEveryStepAndKeepsTheTimestamp) {
  const timespec before = mtime_of(tim_path());
  Outcome o = run({"/D"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, kStart + "\xFE Debug mode ignoring timestamp ...\n" + kWork +
                       "\n\xFE Closing all files...\n\xFE Deleting mailpal semaphore files..."
                       "\n\xFE Done ...");
  EXPECT_EQ(o.err, "");
  const timespec after = mtime_of(tim_path());
  EXPECT_EQ(after.tv_sec, before.tv_sec);
  EXPECT_EQ(after.tv_nsec, before.tv_nsec);
  EXPECT_TRUE(fs::exists(dir / "fido" / "mailpal.log"));
  // The log is opened, so the file exists, but the netmail folder holds no message to report and
  // it stays at 0 bytes.
  EXPECT_EQ(fs::file_size(dir / "fido" / "mailpal.log"), 0u);
  EXPECT_TRUE(fs::is_empty(dir / "fido" / "sema"));
}

TEST_F(MailpalBinary, QuietDebugRunPrintsNothing) {
  Outcome o = run({"/D", "/Q"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

TEST_F(MailpalBinary, RunOutsideTheWindowRenewsTheTimestampOnly) {
  // With seven dashes no day is active, so the run falls outside its window on whatever weekday
  // the test is run.
  set_field_text(config.active_days, "-------");
  write_config();
  // Taken before the start and in whole seconds, so a timestamp written by the run can't be lower
  // than it.
  const int64_t t0 = std::time(nullptr);
  Outcome o = run({});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, kStart +
                       "\xFE Non active timeslot...\n\xFE Creating new timestamp..."
                       "\n\xFE Closing all files...\n\xFE Done ...");
  EXPECT_EQ(o.err, "");
  EXPECT_GE(mtime_of(tim_path()).tv_sec, t0);
  // The run stops before it opens the log or creates semaphores, which is also why the expected
  // output has no line about deleting them.
  EXPECT_FALSE(fs::exists(dir / "fido" / "mailpal.log"));
  EXPECT_TRUE(fs::is_empty(dir / "fido" / "sema"));
}

TEST_F(MailpalBinary, RunInsideTheWindowRenewsTheTimestamp) {
  const int64_t t0 = std::time(nullptr);
  // The remainder is the number of seconds since 00:00 UTC. The first minute and the last five
  // seconds are skipped: at 23:59:56 it is 86396, and a run started then could cross midnight.
  if (t0 % 86400 < 60 || t0 % 86400 >= 86400 - 5) GTEST_SKIP() << "too close to 00:00 UTC";
  Outcome o = run({});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, kStart + kWork +
                       "\n\xFE Creating new timestamp...\n\xFE Closing all files..."
                       "\n\xFE Deleting mailpal semaphore files...\n\xFE Done ...");
  EXPECT_GE(mtime_of(tim_path()).tv_sec, t0);
  EXPECT_TRUE(fs::is_empty(dir / "fido" / "sema"));
}

// Help, version and the configuration check answer without a run: the timestamp keeps its
// time, no log and no semaphore appear, and the exit code is 0 (the check's configuration is
// sound here).
TEST_F(MailpalBinary, HelpVersionAndCheckDoNotRun) {
  struct Case {
    std::vector<std::string> args;
    std::string out_starts;
  };
  // Only the start of the output is compared. "/x" alone is an error with exit code 1 (see
  // FailuresOfStartUp), so the third case shows that --help wins even after an unknown option.
  const Case cases[] = {
      {{"--help"}, "Usage: mailpal [/C:file] [/D] [/Q]\n"},
      {{"-h", "/Q"}, "Usage: mailpal [/C:file] [/D] [/Q]\n"},
      {{"/x", "--help"}, "Usage: mailpal [/C:file] [/D] [/Q]\n"},
      {{"--version"}, "mailpal 3.40\n"},
      {{"--check"}, "Configuration file: " + (dir / "MAILPAL.CFG").string() + "\n"},
      {{"--check", "/C=" + (dir / "MAILPAL.CFG").string()},
       "Configuration file: " + (dir / "MAILPAL.CFG").string() + "\n"},
  };
  // Read once before the loop, so a change made by one case also fails the cases after it.
  const timespec before = mtime_of(tim_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Outcome o = run(c.args);
    EXPECT_EQ(o.code, 0) << o.out << o.err;
    EXPECT_TRUE(o.out.starts_with(c.out_starts)) << o.out;
    EXPECT_EQ(o.err, "");
    const timespec after = mtime_of(tim_path());
    EXPECT_EQ(after.tv_sec, before.tv_sec);
    EXPECT_EQ(after.tv_nsec, before.tv_nsec);
    EXPECT_FALSE(fs::exists(dir / "fido" / "mailpal.log"));
    EXPECT_TRUE(fs::is_empty(dir / "fido" / "sema"));
  }
}

// On a terminal the run's last line, which ends without a line break, gets its line feed so
// the prompt starts on a line of its own (the terminal shows it as CR LF); into files the
// bytes stay as they are (the other tests here).
TEST_F(MailpalBinary, OnATerminalTheOutputEndsWithALineFeed) {
  set_field_text(config.active_days, "-------");
  write_config();
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  // ptsname returns a buffer that later calls may overwrite, hence the copy.
  const std::string slave_name = ptsname(master);
  std::vector<std::string> envs;
  for (auto& [k, v] : env) envs.push_back(k + "=" + v);
  const std::string binary = MAILPAL_BIN;
  const pid_t pid = fork();
  if (pid == 0) {
    // Has to come before the open: only a session leader that has no controlling terminal yet gets
    // one by opening a terminal.
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    // _exit ends the child without running the test program's exit handlers or flushing its
    // buffered output a second time.
    if (slave < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    std::vector<char*> argv{const_cast<char*>(binary.c_str()), nullptr};
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  std::string seen;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Ten seconds is the limit for each silence, not for the whole run; every piece of output
    // starts it anew.
    if (poll(&p, 1, 10000) != 1) break;
    char buf[512];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the run has closed the terminal
    seen.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The terminal turns each line feed into CR LF, so the "\r" bytes come from it and not from the
  // program.
  EXPECT_TRUE(seen.ends_with("\r\n\xFE Done ...\r\n")) << seen;
}

TEST_F(MailpalBinary, FailuresOfStartUp) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // Takes the fixture, so a case can change its configuration or folder just before its run.
    std::function<void(MailpalBinary&)> setup;
    std::string out, err;
  };
  // Names given with /C: are shown in upper case, and the messages on standard error appear even
  // with /Q.
  const Case kCases[] = {
      {"unknown option", {"/Q", "/D", "/x"}, [](MailpalBinary&) {}, "Unknow flag specified\n", ""},
      {"no configuration",
       {"/C:none.cfg"},
       [](MailpalBinary&) {},
       "\xFE Using : NONE.CFG\n\xFE Reading configuration file\n",
       "\xFE Can't find NONE.CFG\n"},
      {"wrong version",
       {"/Q"},
       [](MailpalBinary& t) {
         // Together with the unchanged major version 3 this gives the "3.30" in the expected
         // message.
         t.config.version_minor = 30;
         t.write_config();
       },
       "",
       "\xFE Wrong version 3.30 of MAILPAL.CFG\n\xFE Please run PALSETUP\n"},
      {"configuration is a folder",
       {"/Q", "/C:SUB"},
       [](MailpalBinary& t) { fs::create_directories(t.dir / "sub"); },
       "",
       "\xFE Can't find SUB\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // All cases share one folder and nothing is undone between them. After "wrong version"
    // MAILPAL.CFG stays at 3.30; the next case isn't affected because it names another file. A
    // case added at the end that reads MAILPAL.CFG must write a good one first.
    c.setup(*this);
    Outcome o = run(c.args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_TRUE(fs::is_empty(dir / "fido" / "sema"));
    EXPECT_FALSE(fs::exists(dir / "fido" / "mailpal.log"));
  }
}

TEST_F(MailpalBinary, ConfigurationInTheMailpalFolder) {
  fs::create_directories(dir / "bbs");
  // The run's own folder has no MY.CFG, so exit code 0 shows that the file was found through the
  // MAILPAL variable, and although it is asked for in lower case.
  write_config(dir / "bbs" / "MY.CFG");
  for (const std::string& folder :
       std::vector<std::string>{"F:\\BBS", "F:\\BBS\\", (dir / "bbs").string()}) {
    SCOPED_TRACE(folder);
    env["MAILPAL"] = folder;
    Outcome o = run({"/D", "/Q", "/C:my.cfg"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(MailpalBinary, Utf8LocaleShowsTheSquare) {
  // LC_ALL overrides the other locale variables. The same square now has to come out as U+25A0 in
  // UTF-8 instead of the single byte FE.
  env["LC_ALL"] = "C.UTF-8";
  // A missing configuration ends the run early with text on both streams, so one run checks the
  // conversion of each.
  Outcome o = run({"/D", "/C:NONE.CFG"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "\u25A0 Using : NONE.CFG\n\u25A0 Reading configuration file\n");
  EXPECT_EQ(o.err, "\u25A0 Can't find NONE.CFG\n");
}

TEST_F(MailpalBinary, ReadOnlyLogDisablesLoggingEvenForRoot) {
  spit(dir / "fido" / "MAILPAL.LOG", "kept\n");
  // Root may write to a file whatever its mode bits say, so under root a trial open would succeed.
  // The expected result needs the program to look at the mode itself. Losing the log is no
  // failure: the exit code stays 0.
  fs::permissions(dir / "fido" / "MAILPAL.LOG", fs::perms(0444));
  Outcome o = run({"/D", "/Q"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "\xFE Error can't access logfile!\n\xFE Logging will be disabled\n");
  EXPECT_EQ(slurp(dir / "fido" / "MAILPAL.LOG"), "kept\n");
}

// The bundled sample, as the demo runs it: messages dated after the previous run are
// forwarded, the copy goes one above the highest number, the log and the rescan follow.
TEST_F(MailpalBinary, BundledSampleForwardsTheSysopsMail) {
  const fs::path sample = fs::path(MAILPAL_SOURCE_DIR) / "sample";
  // Also removes the MAILPAL.TIM from SetUp, which would otherwise sit beside the mailpal.tim made
  // below, the two differing only in case.
  fs::remove_all(dir / "fido" / "netmail");
  fs::create_directories(dir / "fido" / "netmail");
  fs::copy(sample / "MAILPAL.CFG", dir / "MAILPAL.CFG", fs::copy_options::overwrite_existing);
  const int64_t now = std::time(nullptr);
  for (auto& e : fs::directory_iterator(sample / "netmail")) {
    fs::path to = dir / "fido" / "netmail" / e.path().filename();
    fs::copy(e.path(), to);
    // Set after the copy, which gives the file a fresh time. The previous run is put one hour
    // back, so 1.msg, two hours old, counts as seen, while the others, ten minutes old, are new.
    set_mtime(to, e.path().filename() == "1.msg" ? now - 7200 : now - 600);
  }
  spit(dir / "fido" / "netmail" / "mailpal.tim", "");
  set_mtime(dir / "fido" / "netmail" / "mailpal.tim", now - 3600);
  fs::create_directories(dir / "fido" / "log");
  // The number ends up in the log's name: mail1.log below.
  env["TASK"] = "1";

  Outcome o = run({"/D", "/Q"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string log = slurp(dir / "fido" / "log" / "mail1.log");
  EXPECT_NE(log.find("Message from Sven Larsen forwarded to Jane Doe"), std::string::npos) << log;
  EXPECT_NE(log.find("Message from Bernd Maier forwarded to Jane Doe"), std::string::npos) << log;
  EXPECT_NE(log.find("Message from Mira Kovac forwarded to Jane Doe"), std::string::npos) << log;
  EXPECT_EQ(log.find("AreaFix"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "fido" / "netmail" / "13.msg"));
  // This semaphore has to outlive the run, while the two checked next must be gone when it ends.
  EXPECT_TRUE(fs::exists(sema("fdrescan.now")));
  EXPECT_FALSE(fs::exists(sema("fdnoscan.now")));
  EXPECT_FALSE(fs::exists(sema("mailpal.bsy")));
}

// `make demo`: the script runs mailpal twice on a scratch copy of the sample and shows the
// copies it wrote, on a bare Debian too, where hexdump (an optional package) is missing.
TEST(DemoScript, ShowsARealForwardAndNothingTwice) {
  const fs::path script = fs::path(MAILPAL_SOURCE_DIR) / "scripts" / "demo.sh";
  const fs::path build = fs::path(MAILPAL_BIN).parent_path();
  char tmpl[] = "/tmp/mailpal-demo-test-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path work = tmpl;
  // The tools the script may use, without hexdump.
  const fs::path bare = work / "bin";
  fs::create_directories(bare);
  for (const char* tool : {"bash", "env", "ls", "tail", "head", "mktemp", "mkdir", "cp", "touch",
                           "basename", "dirname", "grep", "cat", "od", "setsid"}) {
    for (const char* dir : {"/usr/bin", "/bin"}) {
      if (fs::exists(fs::path(dir) / tool)) {
        // The break matters where both folders have the tool: creating the same link twice would
        // throw. A tool found in neither is left out.
        fs::create_symlink(fs::path(dir) / tool, bare / tool);
        break;
      }
    }
  }
  struct Case {
    std::string name;
    std::string path;
  };
  // bash itself is started by its full path, so these values only decide which commands the script
  // can find.
  const Case kCases[] = {{"full PATH", "/usr/bin:/bin"}, {"no hexdump", bare.string()}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string out_path = (work / "out").string();
    pid_t pid = fork();
    if (pid == 0) {
      setsid();  // no terminal: the banner is skipped
      int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Both streams go to one file, since the checks below look for the program's messages and
      // the script's own text together. O_TRUNC empties it for the second case.
      dup2(o, 1);
      dup2(o, 2);
      const std::string path_var = "PATH=" + c.path;
      const std::string script_s = script.string(), build_s = build.string();
      char* argv[] = {const_cast<char*>("/bin/bash"), const_cast<char*>(script_s.c_str()),
                      const_cast<char*>(build_s.c_str()), nullptr};
      // The script gets nothing of the test's own environment. LC_ALL=C keeps the square as the
      // byte FE that the checks look for.
      char* envp[] = {const_cast<char*>(path_var.c_str()), const_cast<char*>("LC_ALL=C"), nullptr};
      execve("/bin/bash", argv, envp);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string out = slurp(work / "out");
    const std::string kScratch = "The scratch folder stays for a look: ";
    const size_t at = out.find(kScratch);
    if (at != std::string::npos) {
      std::string scratch = out.substr(at + kScratch.size());
      scratch = scratch.substr(0, scratch.find('\n'));
      // Done before the first ASSERT, so a failed script is cleaned up after as well. The prefix
      // check keeps garbled output from naming some other folder for removal.
      if (scratch.starts_with("/tmp/mailpal-demo.")) fs::remove_all(scratch);
    }
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    // The copies are 13, 14 and 15. "Writing mail-pal copy 13" comes from the first run and
    // "Message 13 created by mailpal ignored." from the second, which would have begun with 16 had
    // it forwarded anything again.
    for (const char* shown : {"\xFE Writing mail-pal copy 13",
                              "=== New copy 13.msg: the 190-byte header ===", "Jane Doe", "+ ",
                              "Message from Sven Larsen forwarded to Jane Doe", "fdrescan.now",
                              "\xFE Message 13 created by mailpal ignored.", "(exit code 0)"}) {
      EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    }
    // Each sample message is forwarded once: three copies in the first run, none in the second.
    EXPECT_EQ(out.find("New copy 16.msg"), std::string::npos) << out;
  }
  fs::remove_all(work);
}

TEST_F(MailpalBinary, SignalDuringTheWaitRemovesOurSemaphores) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    // Stands for a semaphore that isn't ours: it keeps the run waiting long enough to be
    // signalled, and it must still be there afterwards.
    spit(sema("FDSCAN.001"), "");
    const timespec before = mtime_of(tim_path());
    pid_t pid = start({"/D", "/Q"});
    // Waits for the run to reach the wait for the mailer, as a sysop's kill would find it.
    bool waiting = false;
    // Looks every 5 ms, up to 2000 times, so it gives up after about ten seconds.
    for (int i = 0; i < 2000 && !waiting; ++i) {
      waiting = fs::exists(sema("mailpal.bsy"));
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waiting);
    kill(pid, sig);
    Outcome o = finish(pid);
    // An exit code of 1, not 128 plus the signal number, means the program ended by its own path
    // and could clean up.
    EXPECT_EQ(o.code, 1);
    EXPECT_FALSE(fs::exists(sema("fdnoscan.now")));
    EXPECT_FALSE(fs::exists(sema("mailpal.bsy")));
    EXPECT_TRUE(fs::exists(sema("FDSCAN.001")));
    // A renewed timestamp would hardly land on the same nanoseconds, so equality shows that the
    // interrupted run left it alone.
    EXPECT_EQ(mtime_of(tim_path()).tv_nsec, before.tv_nsec);
  }
}

}  // namespace
}  // namespace mailpal
