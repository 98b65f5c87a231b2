// Whole forwarder runs in memory: every console byte and exit code, and what each way of
// ending leaves on the disk.
#include "forwarder/run.h"

#include <gtest/gtest.h>

#include "forwarder/message.h"
#include "forwarder/run_fixture.h"
#include "platform/fake/fake_forwarding_disk.h"

namespace mailpal {
namespace {

using Kind = FakeDisk::Event::Kind;

constexpr std::string_view kTim = "/FIDO/NETMAIL/MAILPAL.TIM";
constexpr std::string_view kLog = "/FIDO/MAILPAL.LOG";

// A stored message: the 190-byte header written field by field, then the text.
std::string stored_message(std::string_view from, std::string_view to, std::string_view text) {
  std::string m(kMessageHeaderSize, '\0');
  m.replace(0, from.size(), from);
  m.replace(36, to.size(), to);
  m.replace(72, 5, "Hello");
  m.replace(144, 19, "07 Aug 94  09:30:00");
  auto word = [&](size_t at, uint16_t v) {
    m[at] = static_cast<char>(v & 0xFF);
    m[at + 1] = static_cast<char>(v >> 8);
  };
  word(166, 1);    // destNode
  word(168, 10);   // origNode
  word(172, 100);  // origNet
  word(174, 240);  // destNet
  return m + std::string(text);
}

const std::string kStartLines = "\xFE Using : MAILPAL.CFG\n\xFE Reading configuration file\n";
const std::string kWorkLines =
    "\xFE Opening logfile...\n\xFE Creating semaphore files...\n"
    "\xFE 2 names active to search...\n\xFE 1 names active to reject...\n"
    "\xFE Getting old timestamp...\n\xFE Last run : Sun Aug 07 09:00:00 1994\n";
const std::string kEndLines =
    "\n\xFE Creating new timestamp...\n\xFE Closing all files..."
    "\n\xFE Deleting mailpal semaphore files...\n\xFE Done ...";

// Passes everything to the fake disk and raises the stop flag, as a signal would, when a file
// whose path contains trigger is opened for writing.
class StopOnOpenDisk : public ForwardingDisk {
 public:
  StopOnOpenDisk(Disk& inner, std::string trigger, volatile std::sig_atomic_t& flag)
      : ForwardingDisk(inner), trigger_(std::move(trigger)), flag_(flag) {}
  Result<std::unique_ptr<File>> open(std::string_view path, OpenMode mode) override {
    if (!is_reading(mode)) stop_at(path);
    return ForwardingDisk::open(path, mode);
  }
  Result<std::unique_ptr<File>> create_exclusive(std::string_view path, uint32_t bits) override {
    stop_at(path);
    return ForwardingDisk::create_exclusive(path, bits);
  }

 private:
  void stop_at(std::string_view path) {
    if (path.find(trigger_) != std::string_view::npos) flag_ = SIGTERM;
  }
  std::string trigger_;
  volatile std::sig_atomic_t& flag_;
};

class RunTest : public RunFixture {
 protected:
  RunTest() {
    write_config();
    write_timestamp();
  }
  bool leaves_nothing_of_ours() const {
    return !semaphore_exists("FDNOSCAN.NOW") && !semaphore_exists("MAILPAL.BSY") &&
           disk.open_files() == 0;
  }
  FileTime tim() const { return disk.file_mtime(kTim).value_or(FileTime{-1, 0}); }
};

TEST_F(RunTest, RunInsideTheWindowReportsEveryStepInOrder) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.out_text, kStartLines + kWorkLines + kEndLines);
  EXPECT_EQ(console.err_text, "");
  EXPECT_EQ(console.screen.front(), ScreenEvent::clear());
  // The new timestamp is this run's mark; nothing was logged, so no rescan is asked for.
  EXPECT_EQ(tim(), state.scan_mark);
  EXPECT_EQ(disk.read_file(kLog), "");
  EXPECT_FALSE(semaphore_exists("FDRESCAN.NOW"));
  EXPECT_TRUE(leaves_nothing_of_ours());
  // Ours were there while the run worked.
  EXPECT_EQ(disk.events_of(Kind::kRemoved),
            (std::vector<std::string>{"/FIDO/SEMA/fdnoscan.now", "/FIDO/SEMA/mailpal.bsy"}));
}

TEST_F(RunTest, RunOutsideTheWindowOnlyRenewsTheTimestamp) {
  clock.set_local(1994, 8, 7, 12, 30, 0, 5000);
  disk.clear_events();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.out_text, kStartLines +
                                  "\xFE Non active timeslot...\n\xFE Creating new timestamp..."
                                  "\n\xFE Closing all files...\n\xFE Done ...");
  EXPECT_EQ(console.err_text, "");
  EXPECT_EQ(tim(), clock.now());
  EXPECT_FALSE(disk.read_file(kLog));  // no trace in the log, not even the file
  EXPECT_EQ(disk.events_of(Kind::kCreated), std::vector<std::string>{});
  EXPECT_EQ(disk.events_of(Kind::kTruncated),
            std::vector<std::string>{"/FIDO/NETMAIL/MAILPAL.TIM"});
  EXPECT_EQ(disk.list("/FIDO/SEMA"), std::vector<std::string>{});
}

// Every way a run ends tells the console that its output is over, so that on a terminal the
// open last line gets its line feed; into files the bytes stay as they are (the other tests).
TEST_F(RunTest, OutputOnATerminalEndsWithALineFeed) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int hour;
    std::string out_ends, err;
  };
  const Case kCases[] = {
      {"outside the window", {}, 12, "\n\xFE Done ...\n", ""},
      {"inside the window", {}, 10, "\n\xFE Done ...\n", ""},
      {"quiet: nothing printed, nothing added", {"/Q"}, 12, "", ""},
      {"version: already ended", {"--version"}, 10, "mailpal 3.40\n", ""},
      {"error last", {"/C:NONE.CFG"}, 10, "\xFE Reading configuration file\n",
       "\xFE Can't find NONE.CFG\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    console = FakeConsole();
    console.output_is_terminal = true;
    state = ForwarderState();
    clock.set_local(1994, 8, 7, c.hour, 30, 0);
    run(c.args);
    EXPECT_TRUE(console.output_ended);
    EXPECT_TRUE(console.out_text.ends_with(c.out_ends)) << console.out_text;
    if (c.out_ends.empty()) {
      EXPECT_EQ(console.out_text, "");
    }
    EXPECT_EQ(console.err_text, c.err);
  }
}

TEST_F(RunTest, DebugRunWorksAtAnyTimeAndKeepsTheTimestamp) {
  set_field_text(config.active_days, "-------");
  write_config();
  clock.set_local(1994, 8, 7, 3, 0, 0);
  const FileTime before = tim();
  EXPECT_EQ(run({"/D"}), 0);
  EXPECT_EQ(console.out_text, kStartLines + "\xFE Debug mode ignoring timestamp ...\n" +
                                  kWorkLines +
                                  "\n\xFE Closing all files..."
                                  "\n\xFE Deleting mailpal semaphore files...\n\xFE Done ...");
  EXPECT_EQ(tim(), before);
  EXPECT_TRUE(leaves_nothing_of_ours());
}

TEST_F(RunTest, QuietRunPrintsNothingButStillWorks) {
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(console.all_text, "");
  EXPECT_TRUE(console.screen.empty());
  EXPECT_EQ(tim(), state.scan_mark);
  EXPECT_EQ(disk.read_file(kLog), "");
  EXPECT_TRUE(leaves_nothing_of_ours());
}

TEST_F(RunTest, QuietRunStillSaysThatTheTimestampIsMissing) {
  disk.remove(kTim);
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(console.out_text, "\xFE No timestamp file found...\n");
  EXPECT_EQ(console.err_text, "");
  EXPECT_EQ(tim(), state.scan_mark);
}

TEST_F(RunTest, ReadOnlyLogIsReportedAndTheRunGoesOn) {
  disk.add_file(kLog, "old\n");
  disk.set_read_only(kLog);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.out_text, kStartLines + kWorkLines + kEndLines);
  EXPECT_EQ(console.err_text, "\xFE Error can't access logfile!\n\xFE Logging will be disabled\n");
  EXPECT_EQ(disk.read_file(kLog), "old\n");
  EXPECT_TRUE(leaves_nothing_of_ours());
}

TEST_F(RunTest, MissingLogIsCreatedEvenWhenNothingIsForwarded) {
  EXPECT_FALSE(disk.read_file(kLog));
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(disk.read_file(kLog), "");
}

TEST_F(RunTest, FailedStartLeavesNothingOnDisk) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::function<void(RunTest&)> setup;
    std::string out, err;
  };
  const Case kCases[] = {
      {"unknown option", {"/Q", "/x"}, [](RunTest&) {}, "Unknow flag specified\n", ""},
      {"no configuration",
       {"/Q", "/C:OTHER.CFG"},
       [](RunTest&) {},
       "",
       "\xFE Can't find OTHER.CFG\n"},
      {"wrong version",
       {"/Q"},
       [](RunTest& t) {
         t.config.version_minor = 41;
         t.write_config();
       },
       "",
       "\xFE Wrong version 3.41 of MAILPAL.CFG\n\xFE Please run PALSETUP\n"},
      // An empty folder path named the host's root folder: refused before the window test,
      // which would create MAILPAL.TIM there.
      {"empty netmail path, outside the window",
       {"/Q"},
       [](RunTest& t) {
         set_field_text(t.config.netmail_path, "");
         set_field_text(t.config.active_days, "-------");
         t.write_config();
       },
       "",
       "\xFE The netmail path of MAILPAL.CFG is empty\n\xFE Please run PALSETUP\n"},
      {"empty semaphore path, debug run",
       {"/Q", "/D"},
       [](RunTest& t) {
         set_field_text(t.config.semaphore_path, "");
         t.write_config();
       },
       "",
       "\xFE The semaphore path of MAILPAL.CFG is empty\n\xFE Please run PALSETUP\n"},
      {"both empty: the netmail path is named",
       {"/Q"},
       [](RunTest& t) {
         set_field_text(t.config.netmail_path, "");
         set_field_text(t.config.semaphore_path, "");
         t.write_config();
       },
       "",
       "\xFE The netmail path of MAILPAL.CFG is empty\n\xFE Please run PALSETUP\n"},
  };
  const ConfigRecord base = config;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    console = FakeConsole();
    state = ForwarderState();
    config = base;
    c.setup(*this);
    disk.clear_events();
    EXPECT_EQ(run(c.args), 1);
    EXPECT_EQ(console.out_text, c.out);
    EXPECT_EQ(console.err_text, c.err);
    EXPECT_TRUE(disk.events().empty());
  }
}

TEST_F(RunTest, GivingUpOnTheMailerEndsWithExitOneAndNothingOfOurs) {
  disk.add_file("/FIDO/SEMA/FDSCAN.001", "");
  const FileTime before = tim();
  EXPECT_EQ(run({"/Q"}), 1);
  EXPECT_EQ(console.all_text, "");
  EXPECT_EQ(tim(), before);
  EXPECT_TRUE(leaves_nothing_of_ours());
  EXPECT_EQ(clock.sleeps() > 0, true);

  console = FakeConsole();
  state = ForwarderState();
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(console.out_text.ends_with(
      "\xFE Retry 99 ...\r\xFE Retry count exceeded ...\n\xFE Aborting MAILPALER\n"));
  EXPECT_EQ(console.out_text.find("names active"), std::string::npos);
  EXPECT_TRUE(leaves_nothing_of_ours());
}

TEST_F(RunTest, SignalDuringTheWaitEndsTheRunAndRemovesOurSemaphores) {
  disk.add_file("/FIDO/SEMA/FDSCAN.001", "");
  volatile std::sig_atomic_t stop = 0;
  state.stop_flag = &stop;
  clock.on_sleep([&](int sleeps) {
    if (sleeps == 10) stop = SIGTERM;
  });
  const FileTime before = tim();
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(clock.sleeps(), 10);
  EXPECT_TRUE(leaves_nothing_of_ours());
  EXPECT_EQ(tim(), before);
  EXPECT_EQ(console.out_text.find("Done"), std::string::npos);
}

TEST_F(RunTest, SignalBeforeTheWorkStartsCreatesNothing) {
  volatile std::sig_atomic_t stop = SIGINT;
  state.stop_flag = &stop;
  disk.clear_events();
  EXPECT_EQ(run({"/Q"}), 1);
  EXPECT_TRUE(disk.events().empty());
}

TEST_F(RunTest, ForwardedMessageIsLoggedAndAsksForARescan) {
  clock.set_local(1994, 8, 7, 10, 0, 0);
  disk.add_file("/FIDO/NETMAIL/1.msg",
                stored_message("John Smith", "Sysop", "\x01MSGID: 3:100/10 1234abcd\rHi there\r"),
                local_time(1994, 8, 7, 9, 30, 0));
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(console.all_text, "");
  EXPECT_EQ(disk.read_file(kLog),
            "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n"
            "+ 10:00:00  Message from John Smith forwarded to Jane Doe\n");
  EXPECT_TRUE(disk.read_file("/FIDO/NETMAIL/2.msg").has_value());
  EXPECT_EQ(disk.read_file("/FIDO/SEMA/FDRESCAN.NOW"), "");
  // The rescan request is made before the journal of the copy is emptied: a run stopped in
  // between leaves the request owed.
  const auto& events = disk.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].kind, Kind::kCreated);
  EXPECT_EQ(events[events.size() - 2].path, "/FIDO/SEMA/fdrescan.now");
  EXPECT_EQ(events.back().kind, Kind::kTruncated);
  EXPECT_EQ(events.back().path, "/FIDO/NETMAIL/.mailpal.jnl");
  EXPECT_EQ(disk.read_file("/FIDO/NETMAIL/.mailpal.jnl"), "");
  EXPECT_EQ(tim(), state.scan_mark);
  EXPECT_TRUE(leaves_nothing_of_ours());
}

TEST_F(RunTest, TwoForwardsGiveOneHeaderTwoLinesAndOneRescan) {
  disk.add_file("/FIDO/NETMAIL/1.msg", stored_message("John Smith", "Sysop", "One\r"),
                local_time(1994, 8, 7, 9, 30, 0));
  disk.add_file("/FIDO/NETMAIL/2.MSG", stored_message("Big John", "john smith", "Two\r"),
                local_time(1994, 8, 7, 9, 45, 0));
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(console.out_text.starts_with(kStartLines + kWorkLines));
  EXPECT_TRUE(console.out_text.ends_with(
      "\n\xFE Creating new timestamp...\n\xFE Closing all files..."
      "\n\xFE Deleting mailpal semaphore files...\n\xFE Hit rescan semaphore file..."
      "\n\xFE Done ..."));
  EXPECT_NE(console.out_text.find("\n\xFE Writing mail-pal copy 3\n"), std::string::npos);
  EXPECT_NE(console.out_text.find("\n\xFE Writing mail-pal copy 4\n"), std::string::npos);
  EXPECT_EQ(console.err_text, "");
  EXPECT_EQ(disk.read_file(kLog),
            "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n"
            "+ 10:00:00  Message from John Smith forwarded to Jane Doe\n"
            "+ 10:00:00  Message from Big John forwarded to Jane Doe\n");
  EXPECT_EQ(disk.events_of(Kind::kCreated).back(), "/FIDO/SEMA/fdrescan.now");
  int rescans = 0;
  for (auto& e : disk.events()) rescans += e.path == "/FIDO/SEMA/fdrescan.now";
  EXPECT_EQ(rescans, 1);
}

TEST_F(RunTest, ForwardWithoutALogAsksForNoRescan) {
  disk.add_file(kLog, "");
  disk.set_read_only(kLog);
  disk.add_file("/FIDO/NETMAIL/1.MSG", stored_message("John Smith", "SYSOP", "Hi\r"),
                local_time(1994, 8, 7, 9, 30, 0));
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_TRUE(disk.read_file("/FIDO/NETMAIL/2.msg").has_value());
  EXPECT_FALSE(semaphore_exists("FDRESCAN.NOW"));
}

TEST_F(RunTest, ReadOnlyTimestampStillAdvancesSoNothingIsForwardedTwice) {
  disk.set_read_only(kTim);
  disk.add_file("/FIDO/NETMAIL/1.msg", stored_message("John Smith", "Sysop", "Hi there\r"),
                local_time(1994, 8, 7, 9, 30, 0));
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_TRUE(disk.read_file("/FIDO/NETMAIL/2.msg").has_value());
  EXPECT_EQ(tim(), state.scan_mark);

  clock.advance_seconds(600);
  state = ForwarderState();
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_FALSE(disk.read_file("/FIDO/NETMAIL/3.msg").has_value());
  EXPECT_EQ(disk.read_file(kLog),
            "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n"
            "+ 10:00:00  Message from John Smith forwarded to Jane Doe\n");
}

// A stray file (0012.MSG stands for message 12, and there is no 12.MSG) is named and passed
// over; the run completes, with its copies, the renewed timestamp and the rescan request, and
// ends with exit code 1 so cron reports it.
TEST_F(RunTest, AStrayFileIsPassedOverAndTheRunCompletesWithExitCodeOne) {
  disk.add_file("/FIDO/NETMAIL/0012.MSG", stored_message("A", "SYSOP", "x\r"),
                local_time(1994, 8, 7, 9, 30, 0));
  disk.add_file("/FIDO/NETMAIL/1.msg", stored_message("B", "Sysop", "Hi\r"),
                local_time(1994, 8, 7, 9, 40, 0));
  EXPECT_EQ(run({"/Q"}), 1);
  EXPECT_EQ(console.err_text,
            "\n\xFE CAN'T OPEN THE NETMAIL /FIDO/NETMAIL/12.msg (found as 0012.MSG): No such "
            "file or directory\n");
  EXPECT_TRUE(disk.read_file("/FIDO/NETMAIL/13.msg").has_value());
  EXPECT_EQ(tim(), state.scan_mark);
  EXPECT_TRUE(semaphore_exists("FDRESCAN.NOW"));
  EXPECT_EQ(disk.read_file("/FIDO/NETMAIL/.mailpal.jnl"), "");
  EXPECT_TRUE(leaves_nothing_of_ours());
}

// A message that cannot be read this time is not lost: the timestamp stays at its time, the
// journal keeps the copy made of the message after it, and the next run takes the one it
// could not read without forwarding the other again.
TEST_F(RunTest, AMessageThatCannotBeReadIsTakenByALaterRun) {
  const FileTime unreadable_time = local_time(1994, 8, 7, 9, 30, 0);
  disk.add_file("/FIDO/NETMAIL/1.msg", stored_message("A", "Sysop", "First\r"), unreadable_time);
  disk.add_file("/FIDO/NETMAIL/2.msg", stored_message("B", "Sysop", "Second\r"),
                local_time(1994, 8, 7, 9, 40, 0));
  disk.inject(FakeDisk::Op::kOpenRead, EACCES, -1, "C:\\FIDO\\NETMAIL\\1.msg");
  EXPECT_EQ(run({"/Q"}), 1);
  EXPECT_EQ(console.err_text,
            "\n\xFE CAN'T OPEN THE NETMAIL /FIDO/NETMAIL/1.msg: Permission denied\n");
  EXPECT_TRUE(disk.read_file("/FIDO/NETMAIL/3.msg").has_value());
  EXPECT_EQ(tim(), unreadable_time);
  EXPECT_TRUE(semaphore_exists("FDRESCAN.NOW"));

  disk.clear_faults();
  disk.remove("/FIDO/SEMA/FDRESCAN.NOW");
  clock.set_local(1994, 8, 7, 10, 30, 0);
  state = ForwarderState{};
  console = FakeConsole{};
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(console.err_text, "");
  EXPECT_TRUE(disk.read_file("/FIDO/NETMAIL/4.msg").has_value());
  EXPECT_FALSE(disk.read_file("/FIDO/NETMAIL/5.msg").has_value());  // 2.msg not again
  EXPECT_EQ(disk.read_file("/FIDO/NETMAIL/4.msg")->substr(0, 1), "A");
  EXPECT_EQ(tim(), state.scan_mark);
  EXPECT_EQ(disk.read_file("/FIDO/NETMAIL/.mailpal.jnl"), "");
  EXPECT_TRUE(leaves_nothing_of_ours());
}

TEST_F(RunTest, FullDiskWhileCopyingLeavesNoPartialCopy) {
  disk.add_file("/FIDO/NETMAIL/1.msg",
                stored_message("John Smith", "Sysop", "Hi there\r" + std::string(4000, 'x') + "\r"),
                local_time(1994, 8, 7, 9, 30, 0));
  disk.set_write_budget(1000);
  const FileTime before = tim();
  EXPECT_EQ(run({"/Q"}), 1);
  EXPECT_EQ(disk.list("/FIDO/NETMAIL"),
            (std::vector<std::string>{"MAILPAL.TIM", "1.msg", ".mailpal.jnl", ".mailpal.ser"}));
  EXPECT_EQ(tim(), before);
  EXPECT_TRUE(leaves_nothing_of_ours());
  EXPECT_TRUE(state.netmail.unfinished_copy().empty());
}

TEST_F(RunTest, SignalWhileACopyIsWrittenLeavesNoPartOfIt) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += std::string(1000, 'x') + "\r";
  disk.add_file("/FIDO/NETMAIL/1.msg", stored_message("John Smith", "Sysop", body),
                local_time(1994, 8, 7, 9, 30, 0));
  volatile std::sig_atomic_t stop = 0;
  StopOnOpenDisk stopping(disk, "NETMAIL\\", stop);
  Services s{stopping, clock, console, env};
  state.stop_flag = &stop;
  const FileTime before = tim();
  EXPECT_EQ(run_mailpal({"/Q"}, state, s), 1);
  EXPECT_NE(stop, 0);
  EXPECT_EQ(disk.list("/FIDO/NETMAIL"),
            (std::vector<std::string>{"MAILPAL.TIM", "1.msg", ".mailpal.jnl"}));
  EXPECT_EQ(tim(), before);
  EXPECT_TRUE(leaves_nothing_of_ours());
  EXPECT_FALSE(semaphore_exists("FDRESCAN.NOW"));
}

TEST_F(RunTest, SignalAfterACompleteScanFinishesTheBookkeepingWithoutWaiting) {
  disk.add_file("/FIDO/NETMAIL/1.msg", stored_message("John Smith", "Sysop", "Hi there\r"),
                local_time(1994, 8, 7, 9, 30, 0));
  volatile std::sig_atomic_t stop = 0;
  StopOnOpenDisk stopping(disk, "MAILPAL.TIM", stop);
  Services s{stopping, clock, console, env};
  state.stop_flag = &stop;
  EXPECT_EQ(run_mailpal({}, state, s), 1);
  // The pass was whole: the copy stays, the timestamp is renewed so the next run does not
  // forward the message again, and the mailer is asked to send the copy at once.
  EXPECT_TRUE(disk.read_file("/FIDO/NETMAIL/2.msg").has_value());
  EXPECT_EQ(tim(), state.scan_mark);
  EXPECT_TRUE(semaphore_exists("FDRESCAN.NOW"));
  EXPECT_EQ(clock.sleeps(), 0);
  EXPECT_TRUE(leaves_nothing_of_ours());
  EXPECT_TRUE(console.out_text.ends_with("\n\xFE Hit rescan semaphore file..."));
}

}  // namespace
}  // namespace mailpal
