// SIGTERM, SIGINT and SIGHUP sent to the real programs. The forwarder, stopped while it waits
// for the mailer or while it writes a copy, removes its own semaphores and the unfinished copy
// and ends with exit code 1, leaving the run timestamp for the next run. palsetup, stopped in a
// real terminal (tmux), gives the terminal back in its normal modes and leaves the
// configuration file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "forwarder/run.h"
#include "forwarder/state.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_forwarding_disk.h"
#include "tests/binary_world.h"
#include "tests/tmux_session.h"

namespace mailpal::testing {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The end every stopped forwarder run must leave.
void expect_stopped_cleanly(BinaryWorld& w, const Outcome& o) {
  EXPECT_EQ(o.code, 1) << o.err;
  EXPECT_FALSE(fs::exists(w.sema() / "fdnoscan.now"));
  EXPECT_FALSE(fs::exists(w.sema() / "mailpal.bsy"));
  EXPECT_TRUE(w.hidden_files().empty()) << "unfinished copy left: " << w.hidden_files()[0];
}

TEST(ForwarderSignals, WhileWaitingForTheMailer) {
  for (int sig : kSignals) {
    SCOPED_TRACE(strsignal(sig));
    BinaryWorld w;
    const std::string message = stored_message("John Smith", "Sysop", "Hello\r");
    spit(w.netmail() / "1.msg", message);
    spit(w.tim(), "");
    set_mtime(w.tim(), 760000000, 123456789);
    spit(w.sema() / "FDSCAN.001", "");
    const auto before = mtime_of(w.tim());

    pid_t pid = w.start(MAILPAL_BIN, {"/Q"});
    // Our semaphores exist once the run waits for the mailer (a real wait lasts ten seconds).
    ASSERT_TRUE(poll_until([&] { return fs::exists(w.sema() / "fdnoscan.now"); },
                           std::chrono::seconds(10)));
    ASSERT_TRUE(poll_until([&] { return fs::exists(w.sema() / "mailpal.bsy"); },
                           std::chrono::seconds(10)));
    kill(pid, sig);
    Outcome o = w.finish(pid, std::chrono::seconds(20));
    expect_stopped_cleanly(w, o);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(fs::exists(w.sema() / "FDSCAN.001")) << "the mailer's semaphore is not ours";
    EXPECT_FALSE(fs::exists(w.sema() / "fdrescan.now"));
    auto after = mtime_of(w.tim());
    ASSERT_TRUE(after && before);
    EXPECT_EQ(after->tv_sec, before->tv_sec);
    EXPECT_EQ(after->tv_nsec, before->tv_nsec);
    EXPECT_EQ(slurp(w.netmail() / "1.msg"), message);
    EXPECT_FALSE(fs::exists(w.netmail() / "2.msg"));
  }
}

// A message of 64 MB takes the copy writer long enough to be caught with its temporary file
// open. Stopped then, the temporary file goes and no numbered copy appears. Should the copy
// have been finished before the signal arrived, it must be whole.
TEST(ForwarderSignals, WhileWritingACopy) {
  std::string body;
  const std::string line(78, 'x');
  while (body.size() < (64u << 20)) body += line + "\r";
  for (int sig : kSignals) {
    SCOPED_TRACE(strsignal(sig));
    BinaryWorld w;
    const std::string message = stored_message("John Smith", "Sysop", body);
    spit(w.netmail() / "1.msg", message);
    set_mtime(w.netmail() / "1.msg", 760000100);
    spit(w.tim(), "");
    set_mtime(w.tim(), 760000000);

    pid_t pid = w.start(MAILPAL_BIN, {"/Q"});
    bool caught = poll_until([&] { return !w.hidden_files().empty(); }, std::chrono::seconds(20));
    kill(pid, sig);
    Outcome o = w.finish(pid, std::chrono::seconds(20));
    expect_stopped_cleanly(w, o);
    EXPECT_EQ(slurp(w.netmail() / "1.msg"), message);
    if (fs::exists(w.netmail() / "2.msg")) {
      const std::string copy = slurp(w.netmail() / "2.msg");
      EXPECT_TRUE(copy.ends_with(line + "\r" + std::string(1, '\0'))) << "copy not whole";
      EXPECT_GT(copy.size(), message.size());
    } else {
      EXPECT_TRUE(caught) << "the copy was never seen under its temporary name";
      EXPECT_EQ(mtime_of(w.tim())->tv_sec, 760000000) << "timestamp renewed after a stopped scan";
      EXPECT_EQ(slurp(w.log()).find("forwarded"), std::string::npos);
    }
  }
}

// A write that blocks, into a log that is a FIFO whose reader (this test) never drains it,
// ends when the signal comes: calls are not restarted. The run then ends as on any stop, with
// its copy whole and its semaphores gone. The signal is sent until the run ends, since one that
// came before the write began would only set the flag.
TEST(ForwarderSignals, EndAWriteThatBlocks) {
  for (int sig : kSignals) {
    SCOPED_TRACE(strsignal(sig));
    BinaryWorld w;
    const std::string message = stored_message("John Smith", "Sysop", "Hello\r");
    spit(w.netmail() / "1.msg", message);
    set_mtime(w.netmail() / "1.msg", 760000100);
    spit(w.tim(), "");
    set_mtime(w.tim(), 760000000);
    ASSERT_EQ(mkfifo(w.log().c_str(), 0644), 0);
    const int fifo = open(w.log().c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    const std::string fill(4096, 'x');
    while (write(fifo, fill.data(), fill.size()) > 0) {
    }
    while (write(fifo, fill.data(), 1) > 0) {
    }

    pid_t pid = w.start(MAILPAL_BIN, {"/Q"});
    int status = 0;
    bool ended = poll_until(
        [&] {
          if (waitpid(pid, &status, WNOHANG) == pid) return true;
          // The copy exists before its log line goes out at the log's close.
          if (fs::exists(w.netmail() / "2.msg")) kill(pid, sig);
          return false;
        },
        std::chrono::seconds(20));
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(fifo);
    ASSERT_TRUE(ended) << "the blocked write did not end on the signal";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(w.sema() / "fdnoscan.now"));
    EXPECT_FALSE(fs::exists(w.sema() / "mailpal.bsy"));
    EXPECT_TRUE(w.hidden_files().empty());
    EXPECT_TRUE(slurp(w.netmail() / "2.msg").ends_with(std::string("Hello\r") + '\0'));
  }
}

// The stop a signal handler asks for, raised in-process at exact moments of a run on the fake
// disk: during the wait for the mailer, during the copy (after its first block is written), and
// during the wait before the rescan request.
class WritesObserved : public ForwardingDisk {
 public:
  WritesObserved(FakeDisk& disk, std::function<void()> on_write)
      : ForwardingDisk(disk), on_write_(std::move(on_write)) {}
  // The copy is the one file made by create_exclusive.
  Result<std::unique_ptr<File>> create_exclusive(std::string_view path, uint32_t bits) override {
    auto f = ForwardingDisk::create_exclusive(path, bits);
    if (!f.ok()) return f;
    return std::unique_ptr<File>(std::make_unique<Observed>(std::move(*f), on_write_));
  }

 private:
  class Observed : public ForwardingFile {
   public:
    Observed(std::unique_ptr<File> f, std::function<void()> on_write)
        : ForwardingFile(std::move(f)), on_write_(std::move(on_write)) {}
    Status write(const char* buf, size_t n) override {
      Status s = ForwardingFile::write(buf, n);
      on_write_();
      return s;
    }

   private:
    std::function<void()> on_write_;
  };
  std::function<void()> on_write_;
};

TEST(ForwarderStop, AtEveryStepOfARunInMemory) {
  enum class When { kWaitingForTheMailer, kWritingTheCopy, kBeforeTheRescan };
  struct Case {
    const char* name;
    When when;
    bool copy_stays;  // a copy finished before the stop is whole and stays
    bool timestamp_renewed;
  };
  const Case cases[] = {
      {"waiting for the mailer", When::kWaitingForTheMailer, false, false},
      {"writing the copy", When::kWritingTheCopy, false, false},
      {"before the rescan request", When::kBeforeTheRescan, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    clock.set_local(1994, 8, 7, 10, 0, 0);
    FakeDisk fake(std::function<FileTime()>([&clock] { return clock.now(); }));
    const ConfigRecord config = testing::always_open_config('C');
    auto bytes = encode_config(config);
    fake.add_file("/MAILPAL.CFG", std::string(reinterpret_cast<const char*>(bytes.data()),
                                              bytes.size()));
    const FileTime before{seconds_from_civil(1994, 8, 7, 9, 0, 0), 0};
    fake.add_file("/FIDO/NETMAIL/MAILPAL.TIM", "", before);
    std::string body;
    while (body.size() < 100000) body += "A line of a long message\r";
    const std::string message = stored_message("John Smith", "Sysop", body);
    fake.add_file("/FIDO/NETMAIL/1.MSG", message, {seconds_from_civil(1994, 8, 7, 9, 30, 0), 0});
    fake.add_folder("/FIDO/SEMA");
    if (c.when == When::kWaitingForTheMailer) fake.add_file("/FIDO/SEMA/FDSCAN.001", "");

    volatile std::sig_atomic_t stop = 0;
    clock.on_sleep([&](int sleeps) {
      // The third tick of a wait: inside the mailer's wait, or inside the one before the
      // rescan (the only wait when the mailer is not scanning).
      if (sleeps == 3) stop = SIGTERM;
    });
    WritesObserved disk(fake, [&] {
      if (c.when == When::kWritingTheCopy) stop = SIGTERM;
    });
    FakeConsole console;
    Environment env;
    Services services{disk, clock, console, env};
    ForwarderState state;
    state.stop_flag = &stop;
    EXPECT_EQ(run_mailpal({"/Q"}, state, services), 1);
    EXPECT_EQ(console.err_text, "");
    EXPECT_FALSE(fake.read_file("/FIDO/SEMA/FDNOSCAN.NOW"));
    EXPECT_FALSE(fake.read_file("/FIDO/SEMA/MAILPAL.BSY"));
    for (const auto& name : fake.list("/FIDO/NETMAIL")) {
      if (!BinaryWorld::is_kept_state(name)) {
      EXPECT_NE(name[0], '.') << "unfinished copy left: " << name;
    }
    }
    EXPECT_EQ(fake.read_file("/FIDO/NETMAIL/1.MSG"), message);
    auto copy = fake.read_file("/FIDO/NETMAIL/2.MSG");
    EXPECT_EQ(copy.has_value(), c.copy_stays);
    if (copy) {
      EXPECT_TRUE(copy->ends_with(body + '\0'));
    }
    EXPECT_EQ(fake.file_mtime("/FIDO/NETMAIL/MAILPAL.TIM") != before, c.timestamp_renewed);
    EXPECT_EQ(fake.open_files(), 0);
  }
}

// The process id of the palsetup that runs in folder, found through /proc.
pid_t palsetup_in(const fs::path& folder) {
  std::error_code ec;
  const fs::path binary = fs::canonical(PALSETUP_PROGRAM, ec);
  // An emulated program's process is the emulator's: its command line names the program.
  const auto runs_binary = [&](const fs::path& proc) {
    std::error_code e1;
    if (fs::read_symlink(proc / "exe", e1) == binary) return true;
    std::istringstream args(slurp(proc / "cmdline"));
    for (std::string arg; std::getline(args, arg, '\0');) {
      if (arg == binary.string()) return true;
    }
    return false;
  };
  for (auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e2;
    if (runs_binary(e.path()) && fs::read_symlink(e.path() / "cwd", e2) == folder) {
      return static_cast<pid_t>(std::stoi(name));
    }
  }
  return -1;
}

TEST(SetupSignals, TerminalRestoredAndConfigurationKept) {
  if (!tmux_available()) GTEST_SKIP() << "tmux is not installed: the terminal case is skipped";
  struct Case {
    int sig;
    bool at_confirmation;  // stopped while "Are you sure" waits, just before a save
  };
  const Case cases[] = {{SIGTERM, false}, {SIGINT, true}, {SIGHUP, true}, {SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.at_confirmation ? " at the confirmation" : ""));
    BinaryWorld w;
    const fs::path folder = fs::canonical(w.dir);
    const std::string original = slurp(folder / "MAILPAL.CFG");

    TmuxSession tmux;
    TmuxSession::Options options;
    options.directory = folder.string();
    // The shell shows how the program ended and the terminal's modes once it is gone.
    ASSERT_TRUE(tmux.start({"sh", "-c",
                            shell_quote(PALSETUP_BIN) + "; echo \"ended=$?\"; stty -a; sleep 600"},
                           options));
    ASSERT_TRUE(tmux.wait_for("MAIN SETUP")) << tmux.capture();
    if (c.at_confirmation) {
      tmux.send_keys({"Up", "Up", "Enter"});
      ASSERT_TRUE(tmux.wait_for("Are you sure")) << tmux.capture();
    }
    pid_t pid = palsetup_in(folder);
    ASSERT_GT(pid, 0) << "palsetup not found in /proc";
    kill(pid, c.sig);
    ASSERT_TRUE(tmux.wait_for("ended=")) << tmux.capture();
    const std::string screen = tmux.capture();
    EXPECT_NE(screen.find("ended=" + std::to_string(128 + c.sig)), std::string::npos) << screen;
    // Canonical input and echo are back, as the shell had them.
    ASSERT_TRUE(tmux.wait_for("icanon")) << screen;
    const std::string modes = tmux.capture();
    std::istringstream words(modes);
    for (std::string word; words >> word;) {
      EXPECT_TRUE(word != "-icanon" && word != "-echo" && word != "-isig") << modes;
    }
    EXPECT_EQ(modes.find("MAIN SETUP"), std::string::npos) << "the setup screen stayed";
    tmux.kill();

    EXPECT_EQ(slurp(folder / "MAILPAL.CFG"), original);
    for (auto& e : fs::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "MAILPAL.CFG" || name == "fido") << "left behind: " << name;
    }
  }
}

}  // namespace
}  // namespace mailpal::testing
