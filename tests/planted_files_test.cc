// Files another user plants where the programs write and read, with the real binaries on the
// real disk, where the kernel decides what a name opens: symbolic links at the names that are
// written (the semaphores, the run timestamp, the log, palsetup's temporary file), so a run as
// root would write, empty or create the file they point to; and links, FIFOs and folders
// among the stored messages, which would forward a file from outside the folder or block a
// read for ever. Nothing is ever written through a link, a refused link is named on standard
// error, nothing but a regular file in the folder is read as a message, and a copy is as
// private as its original.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "common/test_record.h"
#include "platform/posix/posix_disk.h"
#include "platform/process.h"
#include "setup/config_file.h"
#include "tests/binary_world.h"

namespace mailpal::testing {
namespace {

// A scratch folder mapped as drive F:, with a victim outside it that links are aimed at.
class Planted : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/mailpal-planted-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dir_ = root_ / "drive";
    fs::create_directories(dir_);
    spit(victim(), "precious");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path victim() const { return root_ / "victim"; }
  fs::path missing() const { return root_ / "created-through-a-link"; }
  const fs::path& dir() const { return dir_; }
  PosixDisk disk() const {
    return PosixDisk(Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_F", dir_}}));
  }
  // The victim and the place a dangling link names are as they were.
  void expect_outside_untouched() const {
    EXPECT_EQ(slurp(victim()), "precious");
    EXPECT_FALSE(fs::exists(missing()));
  }
  static bool is_link(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }

 private:
  fs::path root_, dir_;
};

ConfigRecord deputy_record() {
  ConfigRecord r = version_340_record();
  set_field_text(r.deputy_name, "Jane Doe");
  return r;
}

// palsetup's save goes through a temporary file: planted at the name an old version used, at
// the names the save draws (in the spellings a case-blind folder matches), or dangling, a link
// makes the save draw another name; what it points to stays as it was.
TEST_F(Planted, SetupSaveNeverWritesThroughALink) {
  struct Case {
    const char* name;
    std::vector<std::string> links;  // names in the folder, linked to the victim
    std::vector<std::string> dangling;
    bool old_file;
  };
  const Case cases[] = {
      {"at the old fixed name", {"MAILPAL.$$$", "mailpal.$$$"}, {}, true},
      {"at the first name drawn", {"mp000001.$$$"}, {}, true},
      {"at the first name drawn, upper case", {"MP000001.$$$"}, {}, false},
      {"dangling at the first names drawn", {}, {"mp000001.$$$", "mp000002.$$$"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir());
    fs::create_directories(dir());
    if (c.old_file) {
      spit(dir() / "MAILPAL.CFG", "old");
      ASSERT_EQ(chmod((dir() / "MAILPAL.CFG").c_str(), 0600), 0);
    }
    for (const auto& l : c.links) fs::create_symlink(victim(), dir() / l);
    for (const auto& l : c.dangling) fs::create_symlink(missing(), dir() / l);
    uint32_t draw = 0;
    PosixDisk d = disk();
    Status s = save_config(d, host_stop_request_hold(), "F:\\MAILPAL.CFG", deputy_record(),
                           [&] { return ++draw; });
    ASSERT_TRUE(s.ok()) << s.error().reason;
    expect_outside_untouched();
    const fs::path cfg = c.old_file ? dir() / "MAILPAL.CFG" : dir() / "mailpal.cfg";
    EXPECT_FALSE(is_link(cfg));
    EXPECT_EQ(slurp(cfg), record_bytes(deputy_record()));
    if (c.old_file) {
      struct stat st {};
      ASSERT_EQ(stat(cfg.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << "the saved file is as private as the old";
    }
    // The links are another user's and stay; nothing else is left.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir())) {
      ++entries;
      if (e.path() == cfg) continue;
      EXPECT_TRUE(is_link(e.path())) << e.path();
    }
    EXPECT_EQ(entries, 1 + c.links.size() + c.dangling.size());
  }
}

// A save's leftovers are removed on the real disk by name, never through a link: a link of
// that name stays and so does what it points to, and so do a folder and a dangling link.
TEST_F(Planted, LeftoverSavesAreRemovedButLinksOfTheirNameStay) {
  spit(dir() / "MP00000A.$$$", "left by a cut");
  spit(dir() / "mp00000b.$$$", "left by a cut");
  fs::create_symlink(victim(), dir() / "MP00000C.$$$");
  fs::create_symlink(missing(), dir() / "MP00000D.$$$");
  fs::create_directories(dir() / "MP00000E.$$$");
  PosixDisk d = disk();
  remove_leftover_saves(d, "F:\\MAILPAL.CFG");
  expect_outside_untouched();
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "MP00000A.$$$")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir() / "mp00000b.$$$")));
  EXPECT_TRUE(is_link(dir() / "MP00000C.$$$"));
  EXPECT_TRUE(is_link(dir() / "MP00000D.$$$"));
  EXPECT_TRUE(fs::is_directory(dir() / "MP00000E.$$$"));
}

// The run as the sysop's cron starts it, on a message for SYSOP stored since the last run.
struct ForwarderRun {
  BinaryWorld w;
  std::string message = stored_message("John Smith", "Sysop", "Hello\r");
  ForwarderRun() {
    spit(w.netmail() / "1.msg", message);
    set_mtime(w.netmail() / "1.msg", 760000100);
    spit(w.tim(), "");
    set_mtime(w.tim(), 760000000);
  }
  Outcome run() { return w.finish(w.start(MAILPAL_BIN, {}), std::chrono::seconds(30)); }
  // Without a log a run asks for no rescan, and so spends no second waiting to.
  void without_log() {
    set_field_text(w.config.logging_file, "");
    w.write_config();
  }
  // The numbered files of the netmail folder that are regular files.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(w.netmail())) {
      const std::string name = e.path().filename().string();
      if (fs::is_regular_file(fs::symlink_status(e.path())) && name.ends_with(".msg")) {
        out.push_back(name);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

// A link at each name the forwarder writes: refused and named on standard error, the file it
// names untouched, the link left as it was. Only the timestamp's refusal ends the run (a
// timestamp that cannot be renewed would forward the same messages again).
TEST_F(Planted, ForwarderWritesNothingThroughALink) {
  struct Case {
    const char* name;
    std::function<fs::path(const BinaryWorld&)> where;
    const char* message;
    int code;
    bool logs;        // the rescan request needs a line in the log
    bool link_stays;  // our own semaphores are removed at the end, a link of their name too
    // A dangling MAILPAL.TIM leaves the run no previous time, so it takes nothing; the run
    // ends when the timestamp cannot be renewed.
    bool forwards_when_dangling;
  };
  const Case cases[] = {
      {"FDNOSCAN.NOW", [](const BinaryWorld& w) { return w.sema() / "fdnoscan.now"; },
       "CAN'T WRITE THE SEMAPHORE", 0, false, false, true},
      {"MAILPAL.BSY", [](const BinaryWorld& w) { return w.sema() / "mailpal.bsy"; },
       "CAN'T WRITE THE SEMAPHORE", 0, false, false, true},
      {"FDRESCAN.NOW", [](const BinaryWorld& w) { return w.sema() / "fdrescan.now"; },
       "CAN'T WRITE THE SEMAPHORE", 0, true, true, true},
      {"MAILPAL.TIM", [](const BinaryWorld& w) { return w.tim(); }, "CAN'T WRITE THE TIMESTAMP",
       1, false, true, false},
      {"the log", [](const BinaryWorld& w) { return w.log(); }, "CAN'T WRITE THE LOG", 0, true,
       true, true},
  };
  for (const Case& c : cases) {
    for (bool dangling : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dangling ? ", dangling" : ", to a file"));
      spit(victim(), "precious");
      set_mtime(victim(), 700000000);
      fs::remove(missing());
      ForwarderRun r;
      if (!c.logs) r.without_log();
      const fs::path link = c.where(r.w);
      fs::remove(link);
      fs::create_symlink(dangling ? missing() : victim(), link);
      Outcome o = r.run();
      EXPECT_EQ(o.code, c.code) << o.err;
      EXPECT_NE(o.err.find(std::string(c.message) + ": " + link.string() +
                           ": Is a symbolic link, not followed"),
                std::string::npos)
          << o.err;
      expect_outside_untouched();
      EXPECT_EQ(mtime_of(victim())->tv_sec, 700000000);
      EXPECT_EQ(is_link(link), c.link_stays);
      // Otherwise the copy is written all the same, once.
      const std::vector<std::string> forwarded{"1.msg", "2.msg"}, not_forwarded{"1.msg"};
      EXPECT_EQ(r.messages(), !dangling || c.forwards_when_dangling ? forwarded : not_forwarded);
      EXPECT_TRUE(r.w.hidden_files().empty());
    }
  }
}

// Whatever is planted at the journal's name ends the run before anything is written: the
// journal holds the folder's lock and what was forwarded, and a run without them could
// forward a message twice. The planted thing stays as it was, and so does what a link names.
TEST_F(Planted, AJournalThatCannotBeOpenedEndsTheRun) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
    const char* reason;
    bool with_writer = false;  // a FIFO that a writer holds open, so it opens for writing
  };
  const Case cases[] = {
      {"a link to a file", [this](const fs::path& p) { fs::create_symlink(victim(), p); },
       "Is a symbolic link, not followed"},
      {"a dangling link", [this](const fs::path& p) { fs::create_symlink(missing(), p); },
       "Is a symbolic link, not followed"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "No such device or address"},
      {"a FIFO with a writer", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "Not a regular file", true},
      {"a file without any permission",
       [](const fs::path& p) {
         spit(p, "");
         fs::permissions(p, fs::perms::none);
       },
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(victim(), "precious");
    ForwarderRun r;
    r.without_log();
    const fs::path journal = r.w.netmail() / ".mailpal.jnl";
    c.plant(journal);
    const int writer = c.with_writer ? open(journal.c_str(), O_RDWR | O_NONBLOCK) : -1;
    Outcome o = r.run();
    if (writer >= 0) close(writer);
    EXPECT_EQ(o.code, 1) << o.err;
    // After the log's own messages (this run has none).
    EXPECT_TRUE(o.err.ends_with("\xFE CAN'T OPEN THE JOURNAL " + journal.string() + ": " +
                                c.reason + "\n"))
        << o.err;
    EXPECT_EQ(r.messages(), std::vector<std::string>{"1.msg"});
    EXPECT_EQ(mtime_of(r.w.tim())->tv_sec, 760000000);
    EXPECT_FALSE(fs::exists(r.w.sema() / "fdnoscan.now"));
    EXPECT_FALSE(fs::exists(r.w.sema() / "mailpal.bsy"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(journal)));
    expect_outside_untouched();
  }
}

// Links, FIFOs and folders among the stored messages are passed over like folders: the file a
// link names, shaped as a message for SYSOP, is never forwarded, and a FIFO with a writer
// that never writes does not hold the run. The one stored message is forwarded, once.
TEST_F(Planted, ForwarderPassesOverWhatIsNoMessageFileInTheFolder) {
  ForwarderRun r;
  r.without_log();
  const std::string secret = stored_message("Root", "Sysop", "Secret\r", "Private");
  spit(victim(), secret);
  set_mtime(victim(), 760000100);
  fs::create_symlink(victim(), r.w.netmail() / "2.msg");
  fs::create_symlink(missing(), r.w.netmail() / "3.msg");
  ASSERT_EQ(mkfifo((r.w.netmail() / "4.msg").c_str(), 0644), 0);
  const int writer = open((r.w.netmail() / "4.msg").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  fs::create_directory(r.w.netmail() / "5.msg");
  fs::create_symlink(r.w.netmail(), r.w.netmail() / "6.msg");
  Outcome o = r.run();
  close(writer);
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.err.find("CAN'T"), std::string::npos) << o.err;
  const auto messages = r.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "1.msg");
  const std::string copy = slurp(r.w.netmail() / messages[1]);
  EXPECT_NE(copy.find("Hello\r"), std::string::npos);
  EXPECT_EQ(copy.find("Secret"), std::string::npos);
  EXPECT_EQ(slurp(victim()), secret);
  EXPECT_FALSE(fs::exists(missing()));
}

// A name that stands for a message that is not a file there (0012.msg without 12.msg, or with
// a 12.msg that is a link to nothing) is named on standard error by the host path the sysop
// finds it under, never by a DOS spelling no Linux file has.
TEST_F(Planted, APassedOverNameIsShownByItsHostPath) {
  struct Case {
    const char* what;
    bool dangling_link;  // 12.msg is a link to nothing
  };
  const Case cases[] = {{"no such message", false}, {"a link to nothing", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForwarderRun r;
    r.without_log();
    spit(r.w.netmail() / "0012.msg", stored_message("A", "Sysop", "Stray\r"));
    set_mtime(r.w.netmail() / "0012.msg", 760000100);
    if (c.dangling_link) fs::create_symlink(missing(), r.w.netmail() / "12.msg");
    Outcome o = r.run();
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_NE(o.err.find("\n\xFE CAN'T OPEN THE NETMAIL " + (r.w.netmail() / "12.msg").string() +
                         " (found as 0012.msg): No such file or directory\n"),
              std::string::npos)
        << o.err;
    expect_outside_untouched();
  }
}

// A copy takes the permission bits of its original: private netmail stays private, whatever
// the umask of the run.
TEST_F(Planted, ACopyIsAsPrivateAsItsOriginal) {
  const uint32_t cases[] = {0600, 0640, 0644, 0664};
  for (uint32_t bits : cases) {
    SCOPED_TRACE(bits);
    ForwarderRun r;
    r.without_log();
    ASSERT_EQ(chmod((r.w.netmail() / "1.msg").c_str(), bits), 0);
    Outcome o = r.run();
    ASSERT_EQ(o.code, 0) << o.err;
    struct stat st {};
    ASSERT_EQ(stat((r.w.netmail() / "2.msg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, bits);
  }
}

// As root the copy is also given its original's owner and group, or a private message stored
// by the mailer's user would leave a copy that the mailer cannot read and so never sends.
TEST_F(Planted, ACopyRunAsRootBelongsToItsOriginalsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  ForwarderRun r;
  r.without_log();
  const std::string original = (r.w.netmail() / "1.msg").string();
  ASSERT_EQ(chmod(original.c_str(), 0600), 0);
  ASSERT_EQ(chown(original.c_str(), 4321, 4322), 0);
  Outcome o = r.run();
  ASSERT_EQ(o.code, 0) << o.err;
  struct stat st {};
  ASSERT_EQ(stat((r.w.netmail() / "2.msg").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace mailpal::testing
