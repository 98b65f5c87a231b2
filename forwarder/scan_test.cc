#include "forwarder/scan.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "common/config_record.h"
#include "common/text.h"
#include "forwarder/netmail_fixture.h"
#include "platform/posix/posix_disk.h"

namespace mailpal {
namespace {

using namespace std::string_literals;

class ScanTest : public NetmailFixture {
 protected:
  bool scan() { return scan_netmail_folder(state, services); }
  static std::string checking(int n) {
    char line[40];
    std::snprintf(line, sizeof line, "\r\xFE Checking message %3d\r", n);
    return line;
  }
  static std::string writing(int n) {
    return "\n\xFE Writing mail-pal copy " + std::to_string(n) + "\n";
  }
  static StoredMessage to(std::string name, std::string subject = "Meeting") {
    StoredMessage m;
    m.to = std::move(name);
    m.subject = std::move(subject);
    return m;
  }
  // The subject of a copy: which message it was made from.
  std::string subject_of(std::string_view name) { return file(name).substr(72, 10); }
};

TEST_F(ScanTest, AnEmptyFolderPrintsNothing) {
  EXPECT_TRUE(scan());
  EXPECT_EQ(console.out_text, "");
  EXPECT_EQ(state.scan_mark, clock.now());
}

TEST_F(ScanTest, AMissingFolderIsWalkedAsEmpty) {
  state.netmail = NetmailFolder("C:\\NO\\SUCH");
  EXPECT_TRUE(scan());
  EXPECT_EQ(console.out_text, "");
}

TEST_F(ScanTest, AFolderThatCannotBeSearchedEndsTheRun) {
  store("1.MSG", to("Sysop"));
  disk.inject(FakeDisk::Op::kFind, EACCES, -1);
  EXPECT_FALSE(scan());
  EXPECT_EQ(console.out_text, "");
  EXPECT_EQ(console.err_text, "\n\xFE CAN'T SEARCH THE NETMAIL FOLDER: Permission denied\n");
}

TEST_F(ScanTest, VisitsFilesInDirectoryOrderAndNumbersCopiesAboveTheHighest) {
  store("1.MSG", to("Sysop", "first"));
  store("2.MSG", to("Sysop", "second"));
  store("3.MSG", to("Sysop", "third"));
  disk.set_order(kFolder, {"1.MSG", "3.MSG", "2.MSG"});
  ASSERT_TRUE(scan());
  EXPECT_EQ(console.out_text, checking(1) + writing(4) + checking(3) + writing(5) + checking(2) +
                                  writing(6) + checking(4) + checking(5) + checking(6));
  EXPECT_EQ(subject_of("4.MSG"), field("first", 10));
  EXPECT_EQ(subject_of("5.MSG"), field("third", 10));
  EXPECT_EQ(subject_of("6.MSG"), field("second", 10));
}

// The highest file is 7.MSG: the copies are 8.MSG and 9.MSG; the search then finds them, shows
// them and examines neither.
TEST_F(ScanTest, CopiesWrittenDuringTheWalkAreShownButNotExamined) {
  store("5.MSG", to("Sysop"));
  store("7.MSG", to("John Smith"));
  store("6.MSG", to("Nobody"));
  ASSERT_TRUE(scan());
  EXPECT_EQ(console.out_text, checking(5) + writing(8) + checking(7) + writing(9) + checking(6) +
                                  checking(8) + checking(9));
  EXPECT_FALSE(has("10.MSG"));
}

TEST_F(ScanTest, ALineFeedKeepsTheOwnCopyLineVisible) {
  store("1.MSG", "");  // replaced below; keeps the numbers apart from the copies
  StoredMessage own = to("Nobody");
  own.text = "\x01PID: MAILPAL+ 3.40\rHi\r";
  store("1.MSG", own);
  store("2.MSG", to("Nobody"), at(8, 0, 0));  // older than the previous run: not read
  store("3.MSG", to("Nobody"));
  store("4.MSG", to("Nobody"));
  ASSERT_TRUE(scan());
  EXPECT_EQ(console.out_text, checking(1) + "\xFE Message 1 created by mailpal ignored.\r" + "\n" +
                                  checking(2) + "\n" + checking(3) + checking(4));
}

TEST_F(ScanTest, QuietPrintsNothing) {
  StoredMessage own = to("Nobody");
  own.text = "\x01PID: MAILPAL+ 3.40\rHi\r";
  store("1.MSG", own);
  store("2.MSG", to("Sysop"));
  state.options.quiet_mode = true;
  ASSERT_TRUE(scan());
  EXPECT_EQ(console.out_text, "");
  EXPECT_TRUE(has("3.MSG"));
}

TEST_F(ScanTest, NamesWithoutANumberAreIgnored) {
  store("NOTES.MSG", to("Sysop"));
  store("README.TXT", "");
  store("5.MSG", to("Nobody"));
  ASSERT_TRUE(scan());
  EXPECT_EQ(console.out_text, checking(5));
}

TEST_F(ScanTest, LeadingZerosNameTheMessageOfThatNumber) {
  store("0012.MSG", to("Nobody"));
  store("12.MSG", to("Sysop"));
  ASSERT_TRUE(scan());
  // Both names give 12: the message is read for the first and not again for the second.
  EXPECT_EQ(console.out_text, checking(12) + writing(13) + checking(12) + checking(13));
  EXPECT_FALSE(has("14.MSG"));
}

// Numbers go on beyond 16 bits; two names that give one such number still examine it once,
// and the copy is numbered above it.
TEST_F(ScanTest, NumbersAbove32767And65535AreMessagesLikeAnyOther) {
  store("32768.MSG", to("Sysop", "first"));
  store("0070000.MSG", to("Nobody"));
  store("70000.MSG", to("Sysop", "second"));
  store("100.MSG", to("Sysop", "third"));
  ASSERT_TRUE(scan());
  EXPECT_EQ(console.out_text, checking(32768) + writing(70001) + checking(70000) +
                                  writing(70002) + checking(70000) + checking(100) +
                                  writing(70003) + checking(70001) + checking(70002) +
                                  checking(70003));
  EXPECT_EQ(subject_of("70001.msg"), "first\0\0\0\0\0"s);
  EXPECT_EQ(subject_of("70002.msg"), "second\0\0\0\0"s);
  EXPECT_EQ(subject_of("70003.msg"), "third\0\0\0\0\0"s);
  EXPECT_FALSE(has("70004.MSG"));
}

// A message older than the previous run is settled by its file time and never opened, so one
// that cannot be opened no longer ends every run; a new one that cannot be opened still does.
// A file the walk cannot read is named on standard error with the system's reason and passed
// over, and the walk goes on to the messages after it. A name that stands for no file is no
// message; a message that is there and cannot be read this time is held back, so the run
// timestamp is not renewed past it. An old message is settled by its time and never opened.
TEST_F(ScanTest, AFileThatCannotBeReadIsNamedAndPassedOver) {
  const std::string folder = "/FIDO/NETMAIL/";  // the host's name, where the sysop looks
  struct Case {
    const char* what;
    std::string stray;  // stored first, for Sysop, new unless old is set
    bool old;
    std::function<void(FakeDisk&)> fault;
    std::string err;
    bool held;
    std::string copy;  // the copy of the message after it
  } const kCases[] = {
      {"leading zeros without the message", "0012.MSG", false, nullptr,
       folder + "12.msg (found as 0012.MSG): No such file or directory", false, "13.msg"},
      {"a number with letters after it", "5x.MSG", false, nullptr,
       folder + "5.msg (found as 5x.MSG): No such file or directory", false, "6.msg"},
      {"a number with a sign", "+7.MSG", false, nullptr,
       folder + "7.msg (found as +7.MSG): No such file or directory", false, "8.msg"},
      {"a message gone since the search", "2.MSG", false,
       [](FakeDisk& d) { d.vanish_at_next_open("C:\\FIDO\\NETMAIL\\2.MSG"); },
       folder + "2.msg: No such file or directory", false, "5.msg"},
      {"a message that cannot be opened", "2.MSG", false,
       [](FakeDisk& d) { d.inject(FakeDisk::Op::kOpenRead, EACCES, -1, "C:\\FIDO\\NETMAIL\\2.MSG"); },
       folder + "2.MSG: Permission denied", true, "5.msg"},
      {"an old message that cannot be opened", "2.MSG", true,
       [](FakeDisk& d) { d.inject(FakeDisk::Op::kOpenRead, EACCES, -1, "C:\\FIDO\\NETMAIL\\2.MSG"); },
       "", false, "5.msg"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : disk.list(kFolder)) disk.remove(std::string(kFolder) + name);
    disk.clear_faults();
    console.out_text.clear();
    console.err_text.clear();
    state.passed_over = false;
    state.held_back.reset();
    store(c.stray, to("Sysop", "stray"), c.old ? at(8, 0, 0) : at(9, 30, 0));
    store("4.MSG", to("Sysop", "after"), at(9, 40, 0));
    if (c.fault) c.fault(disk);
    ASSERT_TRUE(scan());
    EXPECT_EQ(console.err_text, c.err.empty() ? "" : "\n\xFE CAN'T OPEN THE NETMAIL " + c.err + "\n");
    EXPECT_EQ(state.passed_over, !c.err.empty());
    EXPECT_EQ(state.held_back.has_value(), c.held);
    if (c.held) {
      EXPECT_EQ(*state.held_back, at(9, 30, 0));
    }
    EXPECT_EQ(subject_of(c.copy), "after\0\0\0\0\0"s);
    // The stray (unless it went), 4.MSG and the one copy.
    EXPECT_EQ(without_serial_file(disk.list(kFolder)).size(), c.err.ends_with("2.msg: No such file or directory") ? 2u : 3u);
    EXPECT_EQ(disk.open_files(), 0);
  }
}

TEST_F(ScanTest, AFailedCopyEndsTheWalk) {
  store("1.MSG", to("Sysop"));
  store("2.MSG", to("Sysop"));
  disk.set_write_budget(100);
  EXPECT_FALSE(scan());
  EXPECT_EQ(console.out_text, checking(1));
  EXPECT_EQ(console.err_text, "\n\xFE CAN'T WRITE THE COPY: No space left on device\n");
  EXPECT_EQ(without_serial_file(disk.list(kFolder)), (std::vector<std::string>{"1.MSG", "2.MSG"}));
}

TEST_F(ScanTest, AStopRequestEndsTheWalkBetweenMessages) {
  volatile std::sig_atomic_t stop = 0;
  state.stop_flag = &stop;
  store("1.MSG", to("Sysop"));
  store("2.MSG", to("Sysop"));
  stop = 1;
  EXPECT_FALSE(scan());
  EXPECT_EQ(console.out_text, "");
  EXPECT_FALSE(has("3.MSG"));
}

// A message stored while the scan runs is left to the next run, which takes it; the copies of
// the first run are read in the second and recognised as our own.
TEST_F(ScanTest, AMessageStoredDuringTheScanIsTakenByTheNextRun) {
  store("1.MSG", to("Sysop"));
  state.previous_run_time = at(9, 0, 0);
  clock.set(at(10, 0, 0));
  ASSERT_TRUE(scan());
  FileTime mark = state.scan_mark;
  EXPECT_TRUE(has("2.MSG"));
  // Another program stores 3.MSG in the same instant as the mark, after the first search.
  disk.add_file("/FIDO/NETMAIL/3.MSG", to("Sysop", "late").bytes(), mark);

  // The next run: its previous run time is this run's mark.
  state.previous_run_time = mark;
  clock.set(at(10, 5, 0));
  console.out_text.clear();
  ASSERT_TRUE(scan());
  EXPECT_EQ(console.out_text, checking(1) + checking(2) +
                                  "\xFE Message 2 created by mailpal ignored.\r" + "\n" +
                                  checking(3) + writing(4) + checking(4));
  EXPECT_EQ(subject_of("4.MSG"), field("late", 10));
}

// Messages as Linux FidoNet software writes them: lower-case names, LF bytes, the usual
// kludges, SEEN-BY and PATH further down, the final NUL, or no kludges at all.
TEST_F(ScanTest, ForwardsMessagesShapedLikeRealNetmail) {
  open_run_log();
  StoredMessage tossed = to("Sysop", "Re: nodelist");
  tossed.from = "Pavel Petrov";
  tossed.orig_net = 5020;
  tossed.orig_node = 1;
  tossed.dest_net = 240;
  tossed.dest_node = 1;
  tossed.text =
      "\x01INTL 2:240/1 2:5020/1\r\x01"
      "FMPT 12\r\x01MSGID: 2:5020/1.12@fidonet 65a1b2c3\r"
      "\x01REPLY: 2:240/1 65a00000\r\x01"
      "CHRS: CP866 2\r\x01TZUTC: 0300\r"
      "Hello Sysop!\r\n\r\nThe new list is out.\r\n\r\n--- GoldED+/LNX 1.1.5\r\n"
      " * Origin: Somewhere (2:5020/1.12)\r\nSEEN-BY: 240/1 5020/1\r\n\x01PATH: 5020/1\r\n\0"s;
  store("41.msg", tossed);
  StoredMessage bare = to("john smith", "plain");
  bare.text = "No kludges here.\rSecond line.\r\0"s;
  store("40.msg", bare);
  StoredMessage robot = to("Sysop", "report");
  robot.from = "Robot Areafix";
  store("42.msg", robot);
  ASSERT_TRUE(scan());
  EXPECT_EQ(console.out_text, checking(41) + writing(43) + checking(40) + writing(44) +
                                  checking(42) + checking(43) + checking(44));
  std::string copy = file("43.msg");
  EXPECT_EQ(copy.substr(176, 8), le16(2) + le16(2) + le16(7) + le16(12));  // zones, points
  EXPECT_EQ(copy.substr(190),
            "\x01MSGID: 2:5020/1@fidonet 2e44b0a0\r\x01PID: MAILPAL+ 3.40\r"
            "\x01INTL 2:240/5000 2:5020/1\r\x01TOPT 7\r\x01"
            "FMPT 12\r\x01"
            "CHRS: CP866 2\r"
            "* Message to my mailpal Jane Doe at 2:240/5000.7@fidonet\r"
            "* Forwarded on Sun Aug 07 10:00:00 1994\r"
            "* Originally to Sysop at 2:240/1.0@fidonet\r\r"
            "Hello Sysop!\r\rThe new list is out.\r\r--- GoldED+/LNX 1.1.5\r"
            " * Origin: Somewhere (2:5020/1.12)\rSEEN-BY: 240/1 5020/1\r\x01PATH: 5020/1\r\0"s);
  EXPECT_NE(
      file("44.msg").find("* Originally to 2:234/56.0\r\rNo kludges here.\rSecond line.\r\0"s),
      std::string::npos);
  EXPECT_EQ(log(),
            "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n"
            "+ 10:00:00  Message from Pavel Petrov forwarded to Jane Doe\n"
            "+ 10:00:00  Message from John Smith forwarded to Jane Doe\n");
}

// Counts the folder searches and runs a hook when a file is opened for reading: the moment
// another program can step in between two copies.
class WatchedDisk : public ForwardingDisk {
 public:
  explicit WatchedDisk(Disk& inner) : ForwardingDisk(inner) {}
  int finds = 0;
  bool can_watch = true;
  std::function<void()> on_open_read;
  std::unique_ptr<FolderWatch> watch(std::string_view folder) override {
    return can_watch ? ForwardingDisk::watch(folder) : nullptr;
  }
  Result<std::unique_ptr<File>> open(std::string_view p, OpenMode m) override {
    if (is_reading(m) && on_open_read) on_open_read();
    return ForwardingDisk::open(p, m);
  }
  Result<std::unique_ptr<DirSearch>> find(std::string_view pattern) override {
    ++finds;
    return ForwardingDisk::find(pattern);
  }
};

// The mark is taken before the walk: a message stored while the walk runs (a second later, so
// the clock has moved on) is newer than the mark, left alone by this run even though its number
// is below the highest, and forwarded once, by the next run.
// FAT keeps file times in steps of two seconds, rounded down. A message stored in the step of
// the mark, just before the run, carries the step's start: it is taken once, by the next run,
// not by both (the mark taken as read would let this run take it, and the next one again).
TEST_F(ScanTest, OnCoarseFileTimesAMessageOfTheMarksStepIsTakenOnce) {
  disk.set_time_step(2000000000);
  state.previous_run_time = at(9, 0, 0);
  store("1.MSG", to("Sysop", "same step"), at(10, 0, 0));  // stored at 10:00:00.7
  clock.set({at(10, 0, 1).sec, 500000000});                  // the run at 10:00:01.5
  ASSERT_TRUE(scan());
  EXPECT_EQ(state.scan_mark, at(10, 0, 0));
  EXPECT_FALSE(has("2.MSG"));

  state.previous_run_time = state.scan_mark;
  clock.set(at(10, 5, 1));
  ASSERT_TRUE(scan());
  EXPECT_EQ(subject_of("2.MSG"), field("same step", 10));
  EXPECT_FALSE(has("3.MSG"));
}

TEST_F(ScanTest, AMessageStoredDuringTheWalkIsForwardedOnceByTheNextRun) {
  store("1.MSG", to("Nobody"));
  store("5.MSG", to("Nobody"));
  WatchedDisk watched(disk);
  watched.on_open_read = [&] {
    if (has("3.MSG")) return;
    clock.advance_seconds(1);
    store("3.MSG", to("Sysop", "late"), clock.now());
  };
  Services on_watched{watched, clock, console, env};
  ASSERT_TRUE(scan_netmail_folder(state, on_watched));
  // The walk goes through the folder as the survey listed it, before 3.MSG came.
  EXPECT_EQ(console.out_text, checking(1) + checking(5));
  EXPECT_FALSE(has("6.MSG"));

  state.previous_run_time = state.scan_mark;
  clock.advance_seconds(60);
  console.out_text.clear();
  ASSERT_TRUE(scan_netmail_folder(state, on_watched));
  EXPECT_EQ(console.out_text, checking(1) + checking(5) + checking(3) + writing(6) + checking(6));
  EXPECT_EQ(subject_of("6.MSG"), field("late", 10));
}

TEST_F(ScanTest, CopiesDoNotSearchTheFolderAgainWhileOnlyWeChangeIt) {
  for (int n = 1; n <= 50; ++n) store(std::to_string(n) + ".MSG", to(n % 5 ? "Nobody" : "Sysop"));
  WatchedDisk counting(disk);
  Services counted{counting, clock, console, env};
  ASSERT_TRUE(scan_netmail_folder(state, counted));
  EXPECT_EQ(counting.finds, 1);  // the survey, which lists the walk's names as well
  for (int n = 51; n <= 60; ++n) EXPECT_TRUE(has(std::to_string(n) + ".MSG")) << n;
}

// Records the stored messages the walk asks the time of and opens: the looks at the folder
// that each examined message costs.
class LookingDisk : public ForwardingDisk {
 public:
  explicit LookingDisk(Disk& inner) : ForwardingDisk(inner) {}
  std::vector<std::string> looks;
  Result<FileStamps> stamps(std::string_view p) override {
    if (is_message(p)) looks.push_back("time " + std::string(p.substr(p.rfind('\\') + 1)));
    return ForwardingDisk::stamps(p);
  }
  Result<std::unique_ptr<File>> open(std::string_view p, OpenMode m) override {
    if (is_reading(m) && is_message(p))
      looks.push_back("open " + std::string(p.substr(p.rfind('\\') + 1)));
    return ForwardingDisk::open(p, m);
  }

 private:
  static bool is_message(std::string_view p) { return ascii_upper(p).ends_with(".MSG"); }
};

// A message is looked at by the spelling the search found it under, whatever its case, with no
// lookup of another spelling; a name that only gives the number (0012.MSG) stands for the
// message of that number, found as DOS finds it. Of two spellings of one name, the first found
// is the message, examined once.
TEST_F(ScanTest, AMessageIsLookedAtByTheSpellingItWasFoundUnder) {
  struct File {
    const char* name;
    const char* to;
    const char* subject;
    bool old;
  };
  struct Case {
    std::vector<File> files;
    std::vector<std::string> looks;
    const char* copy_subject;  // of 13.MSG, or nullptr for no copy
  };
  const Case kCases[] = {
      {{{"12.msg", "Sysop", "lower", true}}, {"time 12.msg"}, nullptr},
      {{{"12.MSG", "Sysop", "upper", true}}, {"time 12.MSG"}, nullptr},
      {{{"12.Msg", "Sysop", "mixed", true}}, {"time 12.Msg"}, nullptr},
      {{{"12.msg", "Sysop", "lower", false}}, {"time 12.msg", "open 12.msg"}, "lower"},
      {{{"12.mSG", "Sysop", "mixed", false}}, {"time 12.mSG", "open 12.mSG"}, "mixed"},
      {{{"0012.MSG", "Nobody", "zeros", false}, {"12.msg", "Sysop", "lower", false}},
       {"time 12.MSG", "open 12.MSG"},
       "lower"},
      {{{"12.msg", "Sysop", "lower", false}, {"12.MSG", "Sysop", "upper", false}},
       {"time 12.msg", "open 12.msg"},
       "lower"},
  };
  for (const auto& c : kCases) {
    for (const std::string& name : disk.list(kFolder))
      disk.remove(std::string(kFolder) + name);
    for (const File& f : c.files) {
      store(f.name, to(f.to, f.subject), f.old ? at(8, 0, 0) : at(9, 30, 0));
    }
    LookingDisk looking(disk);
    Services on_looking{looking, clock, console, env};
    ASSERT_TRUE(scan_netmail_folder(state, on_looking)) << c.files[0].name;
    EXPECT_EQ(looking.looks, c.looks) << c.files[0].name;
    if (c.copy_subject) {
      EXPECT_EQ(subject_of("13.MSG"), field(c.copy_subject, 10)) << c.files[0].name;
    } else {
      EXPECT_FALSE(has("13.MSG")) << c.files[0].name;
    }
    EXPECT_FALSE(has("14.MSG")) << c.files[0].name;
  }
}

// The same on a real folder: another program stores 50.msg between our two copies. The second
// copy learns of it through the disk's watch of the folder or, on a disk that cannot watch,
// through the folder's modification time and a new search, and takes 51; both copies get
// lower-case names and no temporary file is left.
TEST_F(ScanTest, OnARealFolderACopyIsNumberedAboveAFileAnotherProgramAdded) {
  struct Case {
    bool can_watch;
    // The survey, and without a watch one more after the MSGID serials' file is written and
    // one after 50.msg.
    int finds;
  } const kCases[] = {{true, 1}, {false, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.can_watch ? "watched" : "not watched");
    console.out_text.clear();
    current = CurrentMessage{};
    char dir_template[] = "/tmp/mailpal-scanXXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    std::string dir = dir_template;
    auto put = [&](const std::string& name, const std::string& bytes) {
      std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    };
    put("5.MSG", to("Sysop", "five").bytes());
    put("7.msg", to("Sysop", "seven").bytes());
    put("notes.txt", "");
    state.netmail = NetmailFolder(dir);  // nothing known of the folder yet
    state.previous_run_time = {0, 0};
    clock.set({seconds_from_civil(2100, 1, 1, 0, 0, 0), 0});

    PosixDisk real(Environment{});
    WatchedDisk watched(real);
    watched.can_watch = c.can_watch;
    auto folder_time = [&] {
      struct stat st {};
      stat(dir.c_str(), &st);
      return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    int reads = 0;
    bool change_visible = true;
    // The reads: 5.MSG, the MSGID serials' file at the first copy, then 7.msg.
    watched.on_open_read = [&] {
      if (++reads != 3) return;
      auto before = folder_time();
      put("50.msg", to("Somebody", "fifty").bytes());
      change_visible = folder_time() != before;
    };
    Services on_real{watched, clock, console, env};
    bool ok = scan_netmail_folder(state, on_real);

    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) unlink((dir + "/" + n).c_str());
    names = without_serial_file(names);
    rmdir(dir.c_str());

    ASSERT_TRUE(ok) << console.err_text;
    if (!change_visible) GTEST_SKIP() << "this file system's folder times cannot show the change";
    EXPECT_EQ(names, (std::vector<std::string>{"5.MSG", "50.msg", "51.msg", "7.msg", "8.msg",
                                               "notes.txt"}));
    EXPECT_EQ(watched.finds, c.finds);
  }
}

}  // namespace
}  // namespace mailpal
