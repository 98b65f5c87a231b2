// Whole runs in memory around what makes a message forwarded exactly once: the folder's lock
// and journal, the copies left by a killed run, a message still being written in place, and
// the flush before the timestamp moves on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "forwarder/folder_lock.h"
#include "forwarder/journal.h"
#include "forwarder/message.h"
#include "forwarder/netmail_folder.h"
#include "forwarder/run.h"
#include "forwarder/run_fixture.h"
#include "platform/fake/fake_forwarding_disk.h"

namespace mailpal {
namespace {

using Kind = FakeDisk::Event::Kind;
using namespace std::string_literals;

constexpr std::string_view kTim = "/FIDO/NETMAIL/MAILPAL.TIM";
constexpr std::string_view kJournal = "/FIDO/NETMAIL/.MAILPAL.JNL";

class ExactlyOnceTest : public RunFixture {
 protected:
  ExactlyOnceTest() {
    write_config();
    write_timestamp();
  }
  // A stored message for Sysop, with a text that tells it apart, ended by its NUL unless
  // whole is false.
  std::string message(std::string_view text, bool whole = true) {
    std::string m(kMessageHeaderSize, '\0');
    m.replace(0, 5, "Alice");
    m.replace(36, 5, "Sysop");
    m.replace(72, 5, "Hello");
    return m + std::string(text) + "\r" + (whole ? "\0"s : ""s);
  }
  void store(std::string_view name, const std::string& bytes, FileTime t) {
    disk.add_file("/FIDO/NETMAIL/" + std::string(name), bytes, t);
  }
  // The copies in the folder (files with our PID kludge), by the text they carry.
  std::vector<std::string> copies() {
    std::vector<std::string> texts;
    for (const std::string& name : disk.list("/FIDO/NETMAIL")) {
      std::string bytes = disk.read_file("/FIDO/NETMAIL/" + name).value_or("");
      if (bytes.find("\x01PID: MAILPAL") == std::string::npos) continue;
      size_t note = bytes.find("\r\r");
      texts.push_back(bytes.substr(note + 2, bytes.find('\r', note + 2) - note - 2));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }
  FileTime tim() const { return disk.file_mtime(kTim).value_or(FileTime{-1, 0}); }
  std::string journal_text() const { return disk.read_file(kJournal).value_or(""); }
  // The steps of a run that a test looks at the journal in: a flush of the netmail folder
  // (the first one flushes the copies' names), a file time set, a removal, a file created or
  // emptied.
  enum class Step { kFlush, kSetTime, kRemove, kCreate };
  // A run with /Q on the disk, with on_step called before each of those steps.
  int run_watched(std::function<void(Step, std::string_view path)> on_step) {
    struct Watching : public ForwardingDisk {
      Watching(Disk& inner, std::function<void(Step, std::string_view)> f)
          : ForwardingDisk(inner), on_step(std::move(f)) {}
      std::function<void(Step, std::string_view)> on_step;
      Status sync_folder(std::string_view folder) override {
        on_step(Step::kFlush, folder);
        return ForwardingDisk::sync_folder(folder);
      }
      Status set_mtime(std::string_view p, FileTime t) override {
        on_step(Step::kSetTime, p);
        return ForwardingDisk::set_mtime(p, t);
      }
      Status remove(std::string_view p) override {
        on_step(Step::kRemove, p);
        return ForwardingDisk::remove(p);
      }
      Result<std::unique_ptr<File>> open(std::string_view p, OpenMode m) override {
        if (m == OpenMode::kCreateTruncate) on_step(Step::kCreate, p);
        return ForwardingDisk::open(p, m);
      }
    } watching(disk, std::move(on_step));
    Services on_watching{watching, clock, console, env};
    return run_mailpal({"/Q"}, state, on_watching);
  }
  void next_run(int hour, int minute, int second) {
    clock.set_local(1994, 8, 7, hour, minute, second);
    state = ForwarderState{};
    console = FakeConsole{};
    disk.remove("/FIDO/SEMA/FDRESCAN.NOW");
  }
  static const FileTime kPrevious;
};

const FileTime ExactlyOnceTest::kPrevious = RunFixture::local_time(1994, 8, 7, 9, 0, 0);

// A run killed after placing a copy, before renewing the timestamp: the journal names the
// message, so the next run does not forward it again, and still makes the rescan request the
// killed run owed.
TEST_F(ExactlyOnceTest, TheNextRunSkipsWhatTheJournalNamesAndMakesTheRescanItOwes) {
  const std::string first = message("First");
  store("1.msg", first, local_time(1994, 8, 7, 9, 30, 0, 250));
  store("2.msg", message("Second"), local_time(1994, 8, 7, 9, 40, 0));
  disk.add_file(kJournal, section_record(kPrevious) +
                              copy_record(MessageIdentity{
                                  1, local_time(1994, 8, 7, 9, 30, 0, 250),
                                  static_cast<int64_t>(first.size())}));
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"Second"}));
  EXPECT_TRUE(semaphore_exists("FDRESCAN.NOW"));
  EXPECT_EQ(disk.read_file(kJournal), "");
  EXPECT_EQ(tim(), state.scan_mark);

  // With nothing new at all, the request is owed all the same.
  next_run(10, 30, 0);
  disk.add_file(kJournal, section_record(tim()) + copy_record(MessageIdentity{9, tim(), 5}));
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_TRUE(semaphore_exists("FDRESCAN.NOW"));
  EXPECT_EQ(disk.read_file(kJournal), "");
}

// A run killed while naming a copy, where the boot is known: its P record is in the journal.
// Killed inside the rename, the temporary file is gone and the copy is in place: the next run
// does not forward the message again. Killed before it, the finished copy is still under its
// temporary name: the next run forwards the message once, and the file goes.
TEST_F(ExactlyOnceTest, ARunKilledWhileNamingACopyNeitherLosesNorDoublesIt) {
  disk.set_boot_id("b-one");
  const std::string first = message("First");
  const FileTime stored = local_time(1994, 8, 7, 9, 30, 0);
  const std::string temporary = ".~776253600-000000000-0.$$$";
  const std::string killed_run =
      section_record(kPrevious) + boot_record("b-one") +
      naming_record(MessageIdentity{1, stored, static_cast<int64_t>(first.size())}, temporary);
  for (bool renamed : {true, false}) {
    SCOPED_TRACE(renamed);
    for (const std::string& name : disk.list("/FIDO/NETMAIL")) {
      if (name != "MAILPAL.TIM") disk.remove("/FIDO/NETMAIL/" + name);
    }
    write_timestamp();
    next_run(10, 0, 0);
    store("1.msg", first, stored);
    // The killed run's copy, under its number or still under the temporary name.
    disk.add_file("/FIDO/NETMAIL/" + (renamed ? "2.msg"s : temporary),
                  first.substr(0, kMessageHeaderSize) + "\x01PID: MAILPAL+ 3.40\r\r" +
                      "First\r" + '\0');
    disk.add_file(kJournal, killed_run);
    EXPECT_EQ(run({"/Q"}), 0);
    EXPECT_EQ(copies(), (std::vector<std::string>{"First"}));
    EXPECT_FALSE(disk.read_file("/FIDO/NETMAIL/" + temporary).has_value());
    EXPECT_EQ(disk.read_file(kJournal), "");
  }
}

// Copies made within one step of the clock still get temporary names of their own: a kill
// that leaves the last one behind must not make the copies named before it look unnamed.
TEST_F(ExactlyOnceTest, EveryCopyIsNamedFromATemporaryNameOfItsOwn) {
  disk.set_boot_id("b-one");
  store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0));
  store("2.msg", message("Second"), local_time(1994, 8, 7, 9, 40, 0));
  std::string journal_at_flush;
  EXPECT_EQ(run_watched([&](Step step, std::string_view) {
              if (step == Step::kFlush && journal_at_flush.empty()) journal_at_flush = journal_text();
            }),
            0);
  std::vector<std::string> names;
  for (size_t p = journal_at_flush.find("\nP "); p != std::string::npos;
       p = journal_at_flush.find("\nP ", p + 1)) {
    const size_t end = journal_at_flush.find('\n', p + 1);
    names.push_back(journal_at_flush.substr(journal_at_flush.rfind(' ', end) + 1,
                                            end - journal_at_flush.rfind(' ', end) - 1));
  }
  ASSERT_EQ(names.size(), 2u) << journal_at_flush;
  EXPECT_NE(names[0], names[1]);
}

// A rename that fails after the naming was recorded is undone in the journal, so the removed
// temporary file is never taken for a rename by the next run.
TEST_F(ExactlyOnceTest, ANamingThatFailsIsUndoneBeforeItsFileIsRemoved) {
  disk.set_boot_id("b-one");
  store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0));
  disk.inject(FakeDisk::Op::kRename, EIO, -1, "/FIDO/NETMAIL");
  // The journal as it is when the temporary file is removed.
  std::string journal_at_removal, removed;
  run_watched([&](Step step, std::string_view path) {
    std::string_view name = path.substr(path.find_last_of("\\/") + 1);
    if (step != Step::kRemove || !NetmailFolder::is_temporary_copy_name(name)) return;
    removed = name;
    journal_at_removal = journal_text();
  });
  EXPECT_TRUE(copies().empty());
  for (const std::string& name : disk.list("/FIDO/NETMAIL")) {
    EXPECT_FALSE(NetmailFolder::is_temporary_copy_name(name)) << name;
  }
  ASSERT_FALSE(removed.empty());
  EXPECT_NE(journal_at_removal.find("\nP 1 "), std::string::npos) << journal_at_removal;
  EXPECT_TRUE(journal_at_removal.ends_with("\nX " + removed + "\n")) << journal_at_removal;
}

// Records made under a timestamp that has since been renewed count for nothing: a message they
// name is forwarded when it is new for the timestamp in force.
TEST_F(ExactlyOnceTest, RecordsOfAnotherTimestampAreVoid) {
  const std::string first = message("First");
  store("1.msg", first, local_time(1994, 8, 7, 9, 30, 0));
  disk.add_file(kJournal, section_record(local_time(1994, 8, 7, 8, 0, 0)) +
                              copy_record(MessageIdentity{1, local_time(1994, 8, 7, 9, 30, 0),
                                                          static_cast<int64_t>(first.size())}) +
                              "D\n");
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"First"}));
}

// Each copy is recorded once it is in place under its number, in the section of the timestamp
// in force; the records are dropped only once the timestamp is renewed and the rescan made.
TEST_F(ExactlyOnceTest, EachCopyIsRecordedOnceInPlaceAndTheJournalEmptiedAfterTheRescan) {
  store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0, 7));
  std::string journal_at_rescan;
  EXPECT_EQ(run_watched([&](Step step, std::string_view p) {
              if (step == Step::kCreate && p.ends_with("FDRESCAN.NOW")) {
                journal_at_rescan = journal_text();
              }
            }),
            0);
  const std::string size = std::to_string(message("First").size());
  EXPECT_EQ(journal_at_rescan, "B " + std::to_string(kPrevious.sec) + " 0\nF 1 " +
                                   std::to_string(local_time(1994, 8, 7, 9, 30, 0).sec) + " 7 " +
                                   size + "\n");
  EXPECT_EQ(disk.read_file(kJournal), "");
}

// A message whose text does not end with its NUL yet, stored within a few seconds of the
// mark, is one a tosser is still writing: it is left to the next run, which takes it whole,
// and the timestamp waits at its time, so it is taken even if it never changes again. A whole
// message stored at the same moment is taken at once.
TEST_F(ExactlyOnceTest, AMessageStillBeingWrittenInPlaceIsTakenWholeByTheNextRun) {
  clock.set_local(1994, 8, 7, 10, 0, 0);
  const FileTime stored_at = local_time(1994, 8, 7, 9, 59, 58);
  store("1.msg", message("Half", false), stored_at);
  store("2.msg", message("Whole"), stored_at);
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"Whole"}));
  EXPECT_EQ(tim(), stored_at);
  // Both, the copy, the timestamp, the journal, the record of forwarded messages, the MSGID
  // serials.
  EXPECT_EQ(disk.list("/FIDO/NETMAIL").size(), 7u);

  // The tosser finishes the message; the next run takes it, and not the other again.
  store("1.msg", message("Half and the rest"), local_time(1994, 8, 7, 10, 0, 1));
  next_run(10, 0, 5);
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"Half and the rest", "Whole"}));
  EXPECT_EQ(tim(), state.scan_mark);
  EXPECT_EQ(disk.read_file(kJournal), "");
}

TEST_F(ExactlyOnceTest, AMessageWithoutItsNulThatStaysSoIsTakenOnceItIsNoLongerRecent) {
  clock.set_local(1994, 8, 7, 10, 0, 0);
  const FileTime stored_at = local_time(1994, 8, 7, 9, 59, 58);
  store("1.msg", message("Never ended", false), stored_at);
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_TRUE(copies().empty());
  EXPECT_EQ(tim(), stored_at);
  next_run(10, 5, 0);
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"Never ended"}));
  EXPECT_EQ(tim(), state.scan_mark);
}

// The end of a run in its order, each step on the disk before the one that depends on it:
// the copies (written out as each was finished), then their names; the journal's seal; the
// renewed timestamp and its entry; only then the journal emptied and the rescan request made.
// Only our own files are flushed, never the whole file system. A flush that fails keeps the
// timestamp (and the journal) as they were.
TEST_F(ExactlyOnceTest, TheEndOfARunReachesTheDiskInItsOrder) {
  disk.set_boot_id("b-one");
  store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0));
  std::string journal_at_seal_flush;
  disk.on_event([&](const FakeDisk::Event& e) {
    if (e.kind == Kind::kSynced && e.path.ends_with(".mailpal.jnl")) {
      journal_at_seal_flush = journal_text();
    }
  });
  EXPECT_EQ(run({"/Q"}), 0);
  disk.on_event({});
  struct Expected {
    Kind kind;
    const char* path;  // the end of the event's path
  };
  const Expected order[] = {
      {Kind::kWritebackStarted, ".$$$"},
      {Kind::kRenamed, ".$$$"},
      {Kind::kSynced, "/FIDO/NETMAIL/2.msg"},
      {Kind::kFolderSynced, "/FIDO/NETMAIL"},
      {Kind::kSynced, "/FIDO/NETMAIL/.mailpal.jnl"},
      {Kind::kMtimeSet, "/FIDO/NETMAIL/MAILPAL.TIM"},
      {Kind::kSynced, "/FIDO/NETMAIL/MAILPAL.TIM"},
      {Kind::kFolderSynced, "/FIDO/NETMAIL"},
      {Kind::kCreated, "/FIDO/SEMA/fdrescan.now"},
      {Kind::kTruncated, "/FIDO/NETMAIL/.mailpal.jnl"},
  };
  const auto& events = disk.events();
  auto at = events.begin();
  for (const Expected& step : order) {
    SCOPED_TRACE(step.path);
    at = std::find_if(at, events.end(), [&](const FakeDisk::Event& e) {
      return e.kind == step.kind && e.path.ends_with(step.path);
    });
    ASSERT_NE(at, events.end());
  }
  EXPECT_TRUE(disk.events_of(Kind::kFileSystemSynced).empty());
  EXPECT_TRUE(journal_at_seal_flush.ends_with("\nS\n")) << journal_at_seal_flush;

  next_run(10, 30, 0);
  store("2.msg", message("Second"), local_time(1994, 8, 7, 10, 15, 0));
  const FileTime before = tim();
  struct FlushFails : public ForwardingDisk {
    using ForwardingDisk::ForwardingDisk;
    Status sync_folder(std::string_view) override { return error_from_errno(EIO); }
  } flush_fails(disk);
  Services on_flush_fails{flush_fails, clock, console, env};
  EXPECT_EQ(run_mailpal({"/Q"}, state, on_flush_fails), 1);
  EXPECT_EQ(console.err_text, "\n\xFE CAN'T FLUSH THE NETMAIL FOLDER: Input/output error\n");
  EXPECT_EQ(tim(), before);
  EXPECT_NE(disk.read_file(kJournal).value_or(""), "");  // still names the copy
}

// Where the disk names its boot, a kill loses nothing handed to the system and a restart is
// told by the journal, so a copy is not flushed before its name: the run flushes its copies
// together at its end. Where it cannot tell, each copy and its name are flushed before its
// record. Either way the timestamp and its folder entry are flushed once.
TEST_F(ExactlyOnceTest, ACopyIsFlushedOnItsOwnOnlyWhereTheDiskCannotNameItsBoot) {
  struct Case {
    const char* boot;
    size_t flushes_each;      // of the copies under their temporary names, one each
    size_t numbered_flushes;  // of the copies under their numbers, at the end
    size_t folder_flushes;
  };
  // The record of forwarded messages is made by the first run, with the folder.
  EXPECT_EQ(run({"/Q"}), 0);
  for (const Case& c : {Case{"", 2, 0, 3}, Case{"8f1c2d3e-0b4a-4c5d-9e6f-7a8b9c0d1e2f", 0, 2, 2}}) {
    SCOPED_TRACE(c.boot);
    next_run(10, 0, 0);
    write_timestamp();
    disk.set_boot_id(c.boot);
    // Other messages each time: the record knows those forwarded before.
    store("1.msg", message(std::string("First ") + c.boot), local_time(1994, 8, 7, 9, 30, 0));
    store("2.msg", message(std::string("Second ") + c.boot), local_time(1994, 8, 7, 9, 40, 0));
    disk.clear_events();
    EXPECT_EQ(run({"/Q"}), 0);
    EXPECT_EQ(copies().size(), 2u);
    size_t copy_flushes = 0, numbered_flushes = 0;
    for (const std::string& path : disk.events_of(Kind::kSynced)) {
      if (path.find("/FIDO/NETMAIL/.~") != std::string::npos) ++copy_flushes;
      if (path.ends_with(".msg")) ++numbered_flushes;
    }
    EXPECT_EQ(copy_flushes, c.flushes_each);
    EXPECT_EQ(numbered_flushes, c.numbered_flushes);
    EXPECT_EQ(disk.events_of(Kind::kFolderSynced).size(), c.folder_flushes);
    EXPECT_TRUE(disk.events_of(Kind::kFileSystemSynced).empty());
    EXPECT_EQ(disk.read_file(kJournal), "");
    for (const std::string& name : disk.list("/FIDO/NETMAIL"))
      if (name != "MAILPAL.TIM" && name != ".mailpal.jnl" && name != ".mailpal.fwd")
        disk.remove("/FIDO/NETMAIL/" + name);
  }
}

// The journal is sealed after the one flush of the file system, once the copies it names are
// on the disk, and before MAILPAL.TIM takes its new time.
TEST_F(ExactlyOnceTest, TheJournalIsSealedAfterTheFlushAndBeforeTheTimestampIsRenewed) {
  disk.set_boot_id("b-one");
  store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0, 7));
  std::vector<std::string> journal_at;  // at the flush, then at the timestamp's renewal
  EXPECT_EQ(run_watched([&](Step step, std::string_view p) {
              if ((step == Step::kFlush && journal_at.empty()) ||
                  (step == Step::kSetTime && p.ends_with("MAILPAL.TIM"))) {
                journal_at.push_back(journal_text());
              }
            }),
            0);
  // The run's copies begun at its clock's time (10:00), and the copy's naming, recorded before
  // its rename under the temporary name it was written to.
  const std::string records = "B " + std::to_string(kPrevious.sec) + " 0\nU b-one\nC " +
                              std::to_string(local_time(1994, 8, 7, 10, 0, 0).sec) + " 0\nP 1 " +
                              std::to_string(local_time(1994, 8, 7, 9, 30, 0).sec) + " 7 " +
                              std::to_string(message("First").size()) + " .~";
  ASSERT_EQ(journal_at.size(), 2u);
  EXPECT_TRUE(journal_at[0].starts_with(records)) << journal_at[0];
  EXPECT_TRUE(journal_at[0].ends_with(".$$$\n")) << journal_at[0];
  EXPECT_EQ(journal_at[1], journal_at[0] + "S\n");
  EXPECT_EQ(disk.read_file(kJournal), "");
}

// A run's records, then the system restarts before the timestamp is renewed. Unsealed, the
// records may name copies that never reached the disk, so the message is forwarded again (a
// double at worst, never a loss); sealed, they count. Under the same boot nothing was lost, and
// the next run flushes the copies a run before it recorded and could not flush: known by
// their messages rather than their numbers, they take a flush of the whole file system.
TEST_F(ExactlyOnceTest, AfterARestartOfTheSystemOnlySealedRecordsCount) {
  struct Case {
    const char* what;
    bool sealed;  // the first run flushed, and then failed to renew the timestamp
    const char* boot_after;
    std::vector<std::string> copies_after;
    bool flushed_after;  // the second run flushed the whole file system
  };
  const Case cases[] = {
      {"unsealed, the same boot", false, "one", {"First"}, true},
      {"unsealed, restarted", false, "two", {"First", "First"}, false},
      {"sealed, the same boot", true, "one", {"First"}, false},
      {"sealed, restarted", true, "two", {"First"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_run(10, 0, 0);
    disk.clear_faults();
    for (const std::string& name : disk.list("/FIDO/NETMAIL")) disk.remove("/FIDO/NETMAIL/" + name);
    write_timestamp();
    store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0));
    disk.set_boot_id("one");
    if (c.sealed) {
      disk.inject(FakeDisk::Op::kCreate, EACCES, 1, kTim);
      disk.inject(FakeDisk::Op::kSetMtime, EACCES, 1, kTim);
    } else {
      disk.inject(FakeDisk::Op::kSync, EIO, -1);
    }
    EXPECT_EQ(run({"/Q"}), 1);
    EXPECT_EQ(tim(), kPrevious);
    EXPECT_EQ(copies(), (std::vector<std::string>{"First"}));
    EXPECT_EQ(disk.read_file(kJournal).value_or("").find("S\n") != std::string::npos, c.sealed);

    next_run(10, 30, 0);
    disk.clear_faults();
    disk.clear_events();
    disk.set_boot_id(c.boot_after);
    EXPECT_EQ(run({"/Q"}), 0);
    EXPECT_EQ(copies(), c.copies_after);
    EXPECT_EQ(disk.events_of(Kind::kFileSystemSynced).size(), c.flushed_after ? 1u : 0u);
    EXPECT_EQ(tim(), state.scan_mark);
    EXPECT_EQ(disk.read_file(kJournal), "");
  }
}

// Temporary copies of our naming that a killed run left are removed by the next run, which
// holds the folder's lock; other hidden files are not ours to remove. The next run finds them
// by its journal: a run writes a record before it makes its first temporary copy, so even one
// killed before it could name a copy leaves a journal that is not empty.
TEST_F(ExactlyOnceTest, UnfinishedCopiesOfKilledRunsAreRemoved) {
  disk.set_boot_id("b-one");
  store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0));
  std::string journal_at_first_copy;
  bool copy_made = false;
  disk.on_event([&](const FakeDisk::Event& e) {
    std::string_view name = std::string_view(e.path).substr(e.path.find_last_of('/') + 1);
    if (e.kind != Kind::kCreated || copy_made || !NetmailFolder::is_temporary_copy_name(name)) {
      return;
    }
    copy_made = true;
    journal_at_first_copy = journal_text();
  });
  EXPECT_EQ(run({"/Q"}), 0);
  disk.on_event({});
  ASSERT_TRUE(copy_made);
  EXPECT_FALSE(journal_at_first_copy.empty());

  // Killed just then, and by earlier runs as well.
  next_run(10, 0, 0);
  disk.add_file("/FIDO/NETMAIL/.mailpal.jnl", journal_at_first_copy);
  disk.add_file("/FIDO/NETMAIL/.~775000000-000012345-0.$$$", "half a copy");
  disk.add_file("/FIDO/NETMAIL/.~775000001-000000000-3.$$$", "");
  disk.add_file("/FIDO/NETMAIL/.keep", "someone else's");
  EXPECT_EQ(run({"/Q"}), 0);
  std::vector<std::string> hidden;
  for (const std::string& name : disk.list("/FIDO/NETMAIL")) {
    if (name.starts_with(".")) hidden.push_back(name);
  }
  std::sort(hidden.begin(), hidden.end());
  EXPECT_EQ(hidden, (std::vector<std::string>{".keep", ".mailpal.fwd", ".mailpal.jnl",
                                              ".mailpal.ser"}));
  EXPECT_EQ(journal_text(), "");
}

// A copy of its own that a run cannot remove is left to the next run: the journal is not
// emptied at the end of the run, so the next one looks for it, and removes it.
TEST_F(ExactlyOnceTest, ACopyThatCannotBeRemovedIsRemovedByTheNextRun) {
  clock.set_local(1994, 8, 7, 10, 0, 0);
  const FileTime stored_at = local_time(1994, 8, 7, 9, 59, 58);
  store("1.msg", message("Half", false), stored_at);  // its copy is dropped: still being written
  disk.inject(FakeDisk::Op::kRemove, EACCES, 1, "/FIDO/NETMAIL");
  EXPECT_EQ(run({"/Q"}), 0);
  auto temporaries = [this] {
    int count = 0;
    for (const std::string& name : disk.list("/FIDO/NETMAIL")) {
      count += NetmailFolder::is_temporary_copy_name(name);
    }
    return count;
  };
  EXPECT_EQ(temporaries(), 1);
  EXPECT_NE(journal_text(), "");

  store("1.msg", message("Half and the rest"), local_time(1994, 8, 7, 10, 0, 1));
  next_run(10, 0, 5);
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"Half and the rest"}));
  EXPECT_EQ(journal_text(), "");
}

// A journal that cannot be opened, read or locked ends the run with exit code 1 before
// anything is written (a run without its journal could forward again what a killed run or a
// run beside it forwarded): no copy, the timestamp as it was, no semaphore left, and what was
// planted at the journal's name untouched.
TEST_F(ExactlyOnceTest, AJournalThatCannotBeOpenedEndsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(FakeDisk&)> plant;
    const char* reason;
    bool after_semaphores = false;  // the journal fails only when it is read for the run
  };
  const Case cases[] = {
      {"a link to a file", [](FakeDisk& d) { d.add_link(kJournal, "/VICTIM"); },
       "Is a symbolic link, not followed"},
      {"a link to nothing", [](FakeDisk& d) { d.add_link(kJournal, "/NOWHERE"); },
       "Is a symbolic link, not followed"},
      {"a FIFO", [](FakeDisk& d) { d.add_fifo(kJournal); }, "No such device or address"},
      {"read-only", [](FakeDisk& d) { d.add_file(kJournal, ""), d.set_read_only(kJournal); },
       "Permission denied"},
      {"unreadable",
       [](FakeDisk& d) {
         d.add_file(kJournal, "");
         d.inject(FakeDisk::Op::kOpenRead, EACCES, -1, kJournal);
       },
       "Permission denied"},
      {"unreadable when read for the run", [](FakeDisk& d) { d.add_file(kJournal, ""); },
       "Input/output error", true},
      {"a file system without locks",
       [](FakeDisk& d) {
         d.add_file(kJournal, "");
         d.inject(FakeDisk::Op::kLock, ENOLCK, -1, kJournal);
       },
       "No locks available"},
      // Last: the fake tree keeps the folder.
      {"a folder", [](FakeDisk& d) { d.add_folder(kJournal); }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    next_run(10, 0, 0);
    disk.clear_faults();
    for (const std::string& name : disk.list("/FIDO/NETMAIL")) {
      disk.set_read_only("/FIDO/NETMAIL/" + name, false);
      disk.remove("/FIDO/NETMAIL/" + name);
    }
    disk.add_file("/VICTIM", "precious");
    write_timestamp();
    store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0));
    c.plant(disk);
    disk.on_event([&](const FakeDisk::Event& e) {
      if (c.after_semaphores && e.kind == Kind::kCreated && e.path.ends_with("mailpal.bsy")) {
        disk.inject(FakeDisk::Op::kOpenRead, EIO, -1, kJournal);
      }
    });
    EXPECT_EQ(run({"/Q"}), 1);
    disk.on_event({});
    EXPECT_EQ(console.err_text, "\xFE CAN'T OPEN THE JOURNAL /FIDO/NETMAIL/.MAILPAL.JNL: "s +
                                    c.reason + "\n");
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(tim(), kPrevious);
    EXPECT_FALSE(semaphore_exists("FDNOSCAN.NOW"));
    EXPECT_FALSE(semaphore_exists("MAILPAL.BSY"));
    EXPECT_EQ(disk.read_file("/VICTIM"), "precious");
    EXPECT_FALSE(disk.read_file("/NOWHERE").has_value());
    EXPECT_EQ(disk.open_files(), 0);
  }
}

// A mark that lies after the clock is only a hint: messages stored since carry earlier times.
// The clock stepped back, stepped ahead for a run and corrected, or MAILPAL.TIM dated ahead:
// the run looks back further, says so, and the record of forwarded messages keeps what the
// earlier run forwarded from going out again. Nothing doubled, nothing lost.
TEST_F(ExactlyOnceTest, AClockStepNeitherDoublesNorLosesAMessage) {
  struct Clock {
    int hour, minute;
  };
  struct Case {
    const char* what;
    Clock first;                        // the run that forwards 1.msg (stored 09:30)
    std::optional<FileTime> tim_after;  // MAILPAL.TIM set so after it
    Clock stored;                       // 5.msg, by the clock as it is then
    Clock second, third;
  };
  const Case cases[] = {
      {"the clock set back an hour", {10, 0}, std::nullopt, {9, 2}, {9, 5}, {9, 10}},
      {"the clock an hour ahead for a run, then corrected",
       {11, 0},
       std::nullopt,
       {10, 2},
       {10, 5},
       {10, 10}},
      {"MAILPAL.TIM dated tomorrow",
       {10, 0},
       local_time(1994, 8, 8, 10, 0, 0),
       {10, 2},
       {10, 5},
       {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : disk.list("/FIDO/NETMAIL")) disk.remove("/FIDO/NETMAIL/" + name);
    write_timestamp();
    next_run(c.first.hour, c.first.minute, 0);
    store("1.msg", message(std::string("First, ") + c.what), local_time(1994, 8, 7, 9, 30, 0));
    ASSERT_EQ(run({"/Q"}), 0);
    ASSERT_EQ(copies().size(), 1u) << console.out_text << console.err_text;
    if (c.tim_after) disk.set_mtime("C:\\FIDO\\NETMAIL\\MAILPAL.TIM", *c.tim_after);
    store("5.msg", message(std::string("Second, ") + c.what),
          local_time(1994, 8, 7, c.stored.hour, c.stored.minute, 0));

    next_run(c.second.hour, c.second.minute, 0);
    EXPECT_EQ(run(), 0);
    EXPECT_NE(console.out_text.find("\xFE Timestamp lies ahead of the clock, looking back to "),
              std::string::npos)
        << console.out_text;
    next_run(c.third.hour, c.third.minute, 0);
    EXPECT_EQ(run({"/Q"}), 0);
    EXPECT_EQ(copies(), (std::vector<std::string>{std::string("First, ") + c.what,
                                                  std::string("Second, ") + c.what}));
  }
}

// Power cuts at every step of a run, as a crash-simulating file layer makes them: the run's
// disk stops at the step (every later call fails), what was not flushed is dropped, or kept
// by name but not by content, and the system starts again under another boot. The next run
// then leaves no numbered file that is not a whole message, loses no message, forwards again
// at most the messages whose copies were not sealed, and none once the seal was on the disk.
TEST_F(ExactlyOnceTest, APowerCutAtAnyStepLosesNothingAndLeavesNoTornCopy) {
  const std::vector<std::string> texts = {"First", "Second", "Third"};
  auto set_up = [&] {
    next_run(10, 0, 0);
    disk.clear_faults();
    disk.on_event({});
    for (const std::string& name : disk.list("/FIDO/NETMAIL")) disk.remove("/FIDO/NETMAIL/" + name);
    write_timestamp();
    for (size_t i = 0; i < texts.size(); ++i) {
      store(std::to_string(i + 1) + ".msg", message(texts[i]),
            local_time(1994, 8, 7, 9, 30 + static_cast<int>(i), 0));
    }
    disk.add_file(kJournal, "");
    disk.set_boot_id("before");
    disk.flush_everything();
    disk.clear_events();
  };
  // The steps of a whole run, and the one that puts its seal on the disk.
  set_up();
  ASSERT_EQ(run({"/Q"}), 0);
  const size_t steps = disk.events().size();
  size_t seal_on_disk = steps;
  for (size_t i = 0; i < steps; ++i) {
    const FakeDisk::Event& e = disk.events()[i];
    if (e.kind == Kind::kSynced && e.path == kJournal) seal_on_disk = i + 1;  // the last
  }
  ASSERT_LT(seal_on_disk, steps);

  struct Cut {
    const char* what;
    FakeDisk::Cut how;
  };
  const Cut cuts[] = {
      {"unflushed names and data lost", FakeDisk::Cut::kLoseUnflushed},
      {"names kept, unflushed data lost", FakeDisk::Cut::kKeepNames},
      {"names and sizes kept, unflushed data zeroed", FakeDisk::Cut::kKeepNamesZeroed},
  };
  for (const Cut& cut : cuts) {
    for (size_t step = 0; step <= steps; ++step) {
      SCOPED_TRACE(std::string(cut.what) + ", cut after step " + std::to_string(step));
      set_up();
      size_t seen = 0;
      disk.on_event([&](const FakeDisk::Event&) {
        if (++seen != step) return;
        for (auto op : {FakeDisk::Op::kOpenRead, FakeDisk::Op::kCreate, FakeDisk::Op::kWrite,
                        FakeDisk::Op::kClose, FakeDisk::Op::kMtime, FakeDisk::Op::kSetMtime,
                        FakeDisk::Op::kRemove, FakeDisk::Op::kRename, FakeDisk::Op::kFind,
                        FakeDisk::Op::kSync, FakeDisk::Op::kLock}) {
          disk.inject(op, EIO, -1);
        }
      });
      if (step == 0) {
        disk.on_event({});
      } else {
        run({"/Q"});
      }
      disk.on_event({});
      disk.clear_faults();
      disk.power_cut(cut.how);
      disk.set_boot_id("after");

      next_run(10, 30, 0);
      EXPECT_EQ(run({"/Q"}), 0) << console.err_text;
      // Every numbered file is a whole message: an original or a whole copy.
      for (const std::string& name : disk.list("/FIDO/NETMAIL")) {
        if (!message_number(name)) continue;
        const std::string bytes = disk.read_file("/FIDO/NETMAIL/" + name).value_or("");
        EXPECT_GT(bytes.size(), kMessageHeaderSize) << name;
        EXPECT_EQ(bytes.find('\0', kMessageHeaderSize), bytes.size() - 1) << name;
      }
      const std::vector<std::string> made = copies();
      for (const std::string& text : texts) {
        const auto count = std::count(made.begin(), made.end(), text);
        EXPECT_GE(count, 1) << text;
        EXPECT_LE(count, step >= seal_on_disk ? 1 : 2) << text;
      }
    }
  }
}

// A second run waits for the one that holds the folder's lock, a bounded time by the run's
// clock, and ends with exit code 1 and a message when it is not let in; it leaves nothing.
TEST_F(ExactlyOnceTest, ASecondRunWaitsForTheFirstAndGivesUpAfterAMinute) {
  store("1.msg", message("First"), local_time(1994, 8, 7, 9, 30, 0));
  disk.add_file(kJournal, "");
  auto holder = disk.open(kJournal, OpenMode::kAppend);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE((*holder)->try_lock().ok());
  const FileTime before = tim();
  const FileTime start = clock.now();
  EXPECT_EQ(run(), 1);
  EXPECT_NE(console.out_text.find("\xFE Netmail folder is used by another run, waiting...\n"),
            std::string::npos);
  EXPECT_EQ(console.err_text,
            "\xFE Netmail folder still used by another run after 60 s: giving up\n");
  EXPECT_EQ(clock.now().sec - start.sec, kFolderLockWaitSeconds);
  EXPECT_TRUE(copies().empty());
  EXPECT_EQ(tim(), before);
  EXPECT_FALSE(semaphore_exists("FDNOSCAN.NOW"));
  EXPECT_EQ(disk.open_files(), 1);  // the holder's only

  // Let in when the first run ends during the wait.
  next_run(10, 0, 0);
  const int slept = clock.sleeps();
  clock.on_sleep([&](int sleeps) {
    if (sleeps == slept + 20) (*holder)->close();
  });
  EXPECT_EQ(run({"/Q"}), 0);
  EXPECT_EQ(copies(), (std::vector<std::string>{"First"}));
  EXPECT_EQ(disk.open_files(), 0);
}

}  // namespace
}  // namespace mailpal
