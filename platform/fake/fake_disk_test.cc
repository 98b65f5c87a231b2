// FakeDisk's own features: directory order, the record of events and the injected faults.
// The behaviour it shares with PosixDisk is tested on both in disk_backends_test.cc.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fake/fake_disk.h"

using namespace std::string_literals;

namespace mailpal {
namespace {

using Kind = FakeDisk::Event::Kind;

// A failed open comes back as its reason in angle brackets, so that a comparison shows why it
// failed. A read error ends the loop just as the end of the file does, leaving the bytes read so
// far.
std::string read_all(Disk& disk, std::string_view path) {
  auto f = disk.open(path, OpenMode::kRead);
  if (!f.ok()) return "<" + f.error().reason + ">";
  std::string out;
  char buf[7];  // small, so reads are split
  for (;;) {
    auto n = (*f)->read(buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    out.append(buf, *n);
  }
  (*f)->close();
  return out;
}

// Runs a search to its end and returns the names in the order given. A failed search gives one
// bracketed reason, which keeps it apart from a search that found nothing.
std::vector<std::string> found(Disk& disk, std::string_view pattern) {
  std::vector<std::string> names;
  auto s = disk.find(pattern);
  if (!s.ok()) return {"<" + s.error().reason + ">"};
  std::string name;
  while ((*s)->next(name)) names.push_back(name);
  return names;
}

// The disk asks for the time through a callback that reads now_, so a test moves the clock by
// assigning to it. now_ is declared before disk_ and so has its value before the disk can ask.
class FakeDiskTest : public ::testing::Test {
 protected:
  // Drive C is the folder "/bbs", so "C:\NETMAIL" and "/bbs/netmail" lead to the same place.
  FakeDiskTest()
      : disk_([this] { return now_; }, Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_C", "/bbs"}})) {}
  FileTime now_{1700000000, 123456789};
  FakeDisk disk_;
};

// Builds one folder through two spellings of its path. The second call must find "NETMAIL" rather
// than make "netmail", while the file names keep the case they were given.
TEST_F(FakeDiskTest, BuildsAFolderAndReadsItBackByteForByte) {
  std::string header(190, '\0');
  header[0] = 'J';
  // The s suffix keeps the final zero byte, which a plain literal would lose on conversion to a
  // string. Zeros, 0xFF and a bare \r would show up any reading that stops early or translates
  // line ends.
  std::string text = header + "\x01MSGID: 2:1/1 abc\rHello\r\n\xFF\x00"s;
  disk_.add_file("C:\\NETMAIL\\1.MSG", text, FileTime{100, 5});
  disk_.add_file("/bbs/netmail/2.msg", "two");
  EXPECT_EQ(disk_.read_file("/bbs/netmail/1.msg"), text);
  EXPECT_EQ(read_all(disk_, "c:/netmail/1.msg"), text);
  EXPECT_EQ(disk_.file_mtime("C:\\NETMAIL\\1.MSG"), (FileTime{100, 5}));
  EXPECT_EQ(disk_.file_mtime("C:\\NETMAIL\\2.MSG"), now_);
  EXPECT_EQ(disk_.list("/bbs"), std::vector<std::string>{"NETMAIL"});
  EXPECT_EQ(disk_.list("C:\\NETMAIL"), (std::vector<std::string>{"1.MSG", "2.msg"}));
}

TEST_F(FakeDiskTest, SearchGoesInDirectoryOrderWhichTestsCanChange) {
  for (const char* n : {"1.MSG", "2.MSG", "3.MSG"}) disk_.add_file(std::string("/nm/") + n, "x");
  EXPECT_EQ(found(disk_, "\\NM\\*.MSG"), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
  // Only one of the three files is named, and in another case, which also checks that the rest
  // keep their order behind it.
  disk_.set_order("/nm", {"3.msg"});
  EXPECT_EQ(found(disk_, "\\NM\\*.MSG"), (std::vector<std::string>{"3.MSG", "1.MSG", "2.MSG"}));
  // A file renamed in place keeps its directory entry; a new file comes last.
  ASSERT_TRUE(disk_.rename_noreplace("/nm/1.MSG", "/nm/9.msg").ok());
  ASSERT_TRUE(disk_.open("/nm/4.MSG", OpenMode::kCreateExclusive).ok());
  EXPECT_EQ(found(disk_, "\\NM\\*.MSG"),
            (std::vector<std::string>{"3.MSG", "9.msg", "2.MSG", "4.msg"}));
}

// The search follows the folder as it changes. Removing the entry just returned must not make it
// skip "2.MSG", and a file created halfway through still turns up, last in directory order.
TEST_F(FakeDiskTest, SearchSeesFilesAddedAndSurvivesRemovalsWhileItRuns) {
  for (const char* n : {"1.MSG", "2.MSG", "3.MSG"}) disk_.add_file(std::string("/nm/") + n, "x");
  auto s = disk_.find("/nm/*.msg");
  ASSERT_TRUE(s.ok());
  std::string name;
  ASSERT_TRUE((*s)->next(name));
  EXPECT_EQ(name, "1.MSG");
  ASSERT_TRUE(disk_.remove("/nm/1.msg").ok());  // the entry just returned
  ASSERT_TRUE((*s)->next(name));
  EXPECT_EQ(name, "2.MSG");
  auto copy = disk_.open("/nm/4.msg", OpenMode::kCreateExclusive);
  ASSERT_TRUE(copy.ok());
  ASSERT_TRUE((*s)->next(name));
  EXPECT_EQ(name, "3.MSG");
  ASSERT_TRUE((*s)->next(name));
  EXPECT_EQ(name, "4.msg");
  EXPECT_FALSE((*s)->next(name));
}

// The add_file calls leave no events. Opening with kCreateTruncate counts as kCreated or
// kTruncated depending on whether the file was there, and an append that makes its file is
// kCreated. Paths show the tree's spelling: the new "fdnoscan.now" is in lower case, while the
// existing "FDRESCAN.NOW" keeps its capitals.
TEST_F(FakeDiskTest, RecordsWhatTheProgramDid) {
  disk_.add_file("/sem/FDRESCAN.NOW", "old");
  disk_.add_file("/nm/1.msg", "x");
  disk_.open("/sem/FDNOSCAN.NOW", OpenMode::kCreateTruncate).value()->close();
  disk_.open("/sem/FDRESCAN.NOW", OpenMode::kCreateTruncate).value()->close();
  disk_.open("/sem/log.txt", OpenMode::kAppend).value()->close();
  ASSERT_TRUE(disk_.remove("/SEM/FDNOSCAN.NOW").ok());
  ASSERT_TRUE(disk_.rename_noreplace("/nm/1.MSG", "/nm/2.MSG").ok());
  ASSERT_TRUE(disk_.set_mtime("/nm/2.msg", FileTime{5, 6}).ok());
  const std::vector<FakeDisk::Event> want = {
      {Kind::kCreated, "/sem/fdnoscan.now", ""}, {Kind::kTruncated, "/sem/FDRESCAN.NOW", ""},
      {Kind::kCreated, "/sem/log.txt", ""},      {Kind::kRemoved, "/sem/fdnoscan.now", ""},
      {Kind::kRenamed, "/nm/1.msg", "/nm/2.msg"}, {Kind::kMtimeSet, "/nm/2.msg", ""}};
  // An ASSERT, because the loop below would index past the end of a shorter record.
  ASSERT_EQ(disk_.events().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(disk_.events()[i].kind, want[i].kind) << i;
    EXPECT_EQ(disk_.events()[i].path, want[i].path) << i;
    EXPECT_EQ(disk_.events()[i].to, want[i].to) << i;
  }
  EXPECT_EQ(disk_.events_of(Kind::kRemoved), std::vector<std::string>{"/sem/fdnoscan.now"});
  EXPECT_EQ(disk_.open_files(), 0);
}

// Both ways of closing are counted once: a is closed but its File lives on, while b's File is
// destroyed without close().
TEST_F(FakeDiskTest, CountsOpenFiles) {
  disk_.add_file("/a", "x");
  auto a = disk_.open("/a", OpenMode::kRead);
  auto b = disk_.open("/b", OpenMode::kCreateTruncate);
  EXPECT_EQ(disk_.open_files(), 2);
  (*a)->close();
  EXPECT_EQ(disk_.open_files(), 1);
  b->reset();  // dropped without close
  EXPECT_EQ(disk_.open_files(), 0);
}

TEST_F(FakeDiskTest, StampsWritesWithTheTimeSource) {
  disk_.add_folder("/nm");
  auto f = disk_.open("/nm/1.msg", OpenMode::kCreateTruncate);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(*(*f)->mtime(), now_);
  // The clock moves between open and write, so the new time can only have come from the write.
  now_ = FileTime{1700000001, 7};
  ASSERT_TRUE((*f)->write("abc", 3).ok());
  EXPECT_EQ(*(*f)->mtime(), now_);
  ASSERT_TRUE((*f)->close().ok());
  EXPECT_EQ(disk_.file_mtime("/nm/1.msg"), now_);
}

// The cases run in order and build on each other: 2.msg is created, renamed to 3.msg and then
// removed. The clock moves by 1 ns before each, which is enough to tell the stamps apart at the
// default time step.
TEST_F(FakeDiskTest, FolderTimeMovesWhenItsEntriesChange) {
  disk_.add_folder("/nm");
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"add_file", [&] { disk_.add_file("/nm/1.msg", "x"); }},
      {"create", [&] { disk_.open("/nm/2.msg", OpenMode::kCreateExclusive); }},
      {"rename", [&] { ASSERT_TRUE(disk_.rename_noreplace("/nm/2.msg", "/nm/3.msg").ok()); }},
      {"remove", [&] { ASSERT_TRUE(disk_.remove("/nm/3.msg").ok()); }},
  };
  for (const auto& c : cases) {
    now_.nsec += 1;
    c.change();
    EXPECT_EQ(disk_.file_mtime("/nm"), now_) << c.what;
  }
  // The clock must move here too, or a wrong stamp on the folder would equal the old one and go
  // unnoticed.
  now_.nsec += 1;
  disk_.open("/nm/1.msg", OpenMode::kCreateTruncate).value()->close();
  EXPECT_NE(disk_.file_mtime("/nm"), now_);  // rewriting a file leaves its folder alone
}

TEST_F(FakeDiskTest, InjectedFaultsHitTheNamedPlaceAndRunOut) {
  disk_.add_folder("/nm");
  disk_.add_folder("/sem");
  // With drive C at "/bbs", this path climbs to the root and names "/nm" in another case. The
  // create in "/sem" below lies outside it and uses up neither of the two failures.
  disk_.inject(FakeDisk::Op::kCreate, ENOSPC, 2, "C:\\..\\NM");
  EXPECT_TRUE(disk_.open("/sem/a", OpenMode::kCreateTruncate).ok());
  auto first = disk_.open("/nm/1.msg", OpenMode::kCreateExclusive);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().code, ENOSPC);
  EXPECT_EQ(first.error().reason, "No space left on device");
  // An append that would make a new file counts as a create, so this is the second and last
  // failure; the next create succeeds.
  EXPECT_FALSE(disk_.open("/NM/2.MSG", OpenMode::kAppend).ok());
  EXPECT_TRUE(disk_.open("/nm/3.msg", OpenMode::kCreateTruncate).ok());
  EXPECT_EQ(disk_.list("/nm"), std::vector<std::string>{"3.msg"});

  // Each call is made twice, so it has to work again after a failure. The remove does because the
  // failed first try leaves 3.msg in place, and the rename puts a file onto itself.
  struct Case {
    FakeDisk::Op op;
    std::function<bool()> call;
  };
  disk_.add_file("/nm/1.msg", "x");
  // kMtime is listed twice because it covers the time asked by path as well as by open file, and
  // kSync because it covers folders as well as files.
  const Case cases[] = {
      {FakeDisk::Op::kOpenRead, [&] { return disk_.open("/nm/1.msg", OpenMode::kRead).ok(); }},
      {FakeDisk::Op::kMtime, [&] { return disk_.mtime("/nm/1.msg").ok(); }},
      {FakeDisk::Op::kMtime,
       [&] { return disk_.open("/nm/1.msg", OpenMode::kRead).value()->mtime().ok(); }},
      {FakeDisk::Op::kOpenFileMtime,
       [&] { return disk_.open("/nm/1.msg", OpenMode::kRead).value()->mtime().ok(); }},
      {FakeDisk::Op::kSetMtime, [&] { return disk_.set_mtime("/nm/1.msg", {}).ok(); }},
      {FakeDisk::Op::kFind, [&] { return disk_.find("/nm/*.*").ok(); }},
      {FakeDisk::Op::kRename, [&] { return disk_.rename_replace("/nm/1.msg", "/nm/1.msg").ok(); }},
      {FakeDisk::Op::kRemove, [&] { return disk_.remove("/nm/3.msg").ok(); }},
      {FakeDisk::Op::kSync, [&] { return disk_.sync_folder("/nm").ok(); }},
      {FakeDisk::Op::kSync,
       [&] { return disk_.open("/nm/1.msg", OpenMode::kRead).value()->sync().ok(); }},
      {FakeDisk::Op::kLock,
       [&] { return disk_.open("/nm/1.msg", OpenMode::kAppend).value()->try_lock().ok(); }},
  };
  for (const auto& c : cases) {
    disk_.inject(c.op, EIO);
    EXPECT_FALSE(c.call()) << static_cast<int>(c.op);
    EXPECT_TRUE(c.call()) << static_cast<int>(c.op);  // one call only
  }
  disk_.inject(FakeDisk::Op::kOpenFileMtime, EIO);  // the file's time only, not the path's
  EXPECT_TRUE(disk_.mtime("/nm/1.msg").ok());
}

// No place is given, so the fault applies to both files, and it lasts until clear_faults().
TEST_F(FakeDiskTest, FaultWithNegativeCountNeverRunsOut) {
  disk_.add_file("/sem/a", "");
  disk_.add_file("/sem/b", "");
  disk_.inject(FakeDisk::Op::kRemove, EPERM, -1);
  EXPECT_EQ(disk_.remove("/sem/a").error().code, EPERM);
  EXPECT_EQ(disk_.remove("/sem/b").error().code, EPERM);
  disk_.clear_faults();
  EXPECT_TRUE(disk_.remove("/sem/b").ok());
}

// Of the budget of 5, "abc" takes 3 bytes; the 2 that are left store "de" of "defg" before the
// write fails, hence "abcde".
TEST_F(FakeDiskTest, FullDiskSurfacesFromWrite) {
  disk_.set_write_budget(5);
  auto f = disk_.open("/copy", OpenMode::kCreateTruncate);
  ASSERT_TRUE((*f)->write("abc", 3).ok());
  Status s = (*f)->write("defg", 4);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, ENOSPC);
  EXPECT_FALSE((*f)->close().ok());  // the failure sticks to the file
  EXPECT_EQ(disk_.read_file("/copy"), "abcde");
}

// One byte of the three does not fit, yet the write reports success. A caller that ignores the
// result of close() would take the copy for complete.
TEST_F(FakeDiskTest, FullDiskCanShowOnlyAtClose) {
  disk_.set_write_budget(2, /*at_close=*/true);
  auto f = disk_.open("/copy", OpenMode::kCreateTruncate);
  EXPECT_TRUE((*f)->write("abc", 3).ok());
  Status s = (*f)->close();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, ENOSPC);
}

// The tricks wait for an open, so the search before it still lists both files. The first path uses
// a drive and another case to check that it is matched like any other.
TEST_F(FakeDiskTest, FileVanishesOrShrinksBetweenSearchAndOpen) {
  disk_.add_file("/nm/12.MSG", std::string(300, 'a'));
  disk_.add_file("/nm/13.MSG", std::string(300, 'b'));
  disk_.vanish_at_next_open("C:\\..\\NM\\12.msg");
  disk_.shrink_at_next_open("/nm/13.msg", 100);
  EXPECT_EQ(found(disk_, "/nm/*.msg"), (std::vector<std::string>{"12.MSG", "13.MSG"}));
  auto gone = disk_.open("/nm/12.MSG", OpenMode::kRead);
  ASSERT_FALSE(gone.ok());
  EXPECT_TRUE(gone.error().not_found());
  EXPECT_EQ(read_all(disk_, "/nm/13.MSG"), std::string(100, 'b'));
  EXPECT_TRUE(disk_.events().empty());  // not something the program did
  // The file is put back to show that the trick was used up by the open that failed.
  disk_.add_file("/nm/12.MSG", "back");
  EXPECT_EQ(read_all(disk_, "/nm/12.MSG"), "back");  // only the next open
}

// The swap happens at the open, so the first search still finds a file. Afterwards find leaves the
// FIFO out, while list shows that the entry is still there.
TEST_F(FakeDiskTest, FifoSwappedInBetweenSearchAndOpen) {
  disk_.add_file("/nm/12.MSG", "message", FileTime{700, 0});
  disk_.fifo_at_next_open("/nm/12.msg");
  EXPECT_EQ(found(disk_, "/nm/*.msg"), (std::vector<std::string>{"12.MSG"}));
  auto f = disk_.open("/nm/12.MSG", OpenMode::kReadNoLink);
  ASSERT_FALSE(f.ok());
  EXPECT_TRUE(f.error().not_regular());
  EXPECT_EQ(*disk_.mtime("/nm/12.MSG"), (FileTime{700, 0}));  // the time a rename keeps
  EXPECT_EQ(found(disk_, "/nm/*.msg"), std::vector<std::string>{});
  EXPECT_EQ(disk_.list("/nm"), std::vector<std::string>{"12.MSG"});
}

// What the forwarder's durability and locking are checked by: flushes and locks taken are
// recorded in order with the rest, and a flush reports a write that did not fit.
TEST_F(FakeDiskTest, RecordsFlushesAndLocks) {
  disk_.add_folder("/nm");
  // 0600 differs from the 0644 of an ordinary new file, so the check of the permissions below
  // proves that the bits were passed on.
  auto f = disk_.create_exclusive("/nm/1.msg", 0600);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE((*f)->write("x", 1).ok());
  ASSERT_TRUE((*f)->sync().ok());
  ASSERT_TRUE((*f)->try_lock().ok());
  EXPECT_TRUE(disk_.is_locked("/NM/1.MSG"));
  ASSERT_TRUE((*f)->close().ok());
  // Closing the file gives up its lock; no call to unlock is needed.
  EXPECT_FALSE(disk_.is_locked("/nm/1.msg"));
  ASSERT_TRUE(disk_.sync_folder("/nm").ok());
  EXPECT_EQ(disk_.permissions("/nm/1.msg"), 0600u);
  // The write and the close are missing here because neither is recorded as an event.
  const std::vector<Kind> want = {Kind::kCreated, Kind::kSynced, Kind::kLocked,
                                  Kind::kFolderSynced};
  ASSERT_EQ(disk_.events().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(disk_.events()[i].kind, want[i]) << i;
  EXPECT_EQ(disk_.events_of(Kind::kFolderSynced), std::vector<std::string>{"/nm"});

  // With at_close the write of 3 bytes into a budget of 2 succeeds, but sync() must already report
  // the loss, without waiting for close().
  disk_.set_write_budget(2, true);
  auto g = disk_.open("/nm/2.msg", OpenMode::kCreateTruncate);
  ASSERT_TRUE((*g)->write("abc", 3).ok());
  Status synced = (*g)->sync();
  ASSERT_FALSE(synced.ok());
  EXPECT_EQ(synced.error().code, ENOSPC);
}

// The folder's flag guards its list of entries, not the contents of the files in it: making,
// removing and renaming fail with EACCES even though 1.msg itself is writable.
TEST_F(FakeDiskTest, ReadOnlyFolderRefusesCreatesRemovesAndRenames) {
  disk_.add_file("/nm/1.msg", "x");
  disk_.set_read_only("/NM");
  EXPECT_TRUE(disk_.is_read_only("/nm"));
  auto c = disk_.open("/nm/2.msg", OpenMode::kCreateTruncate);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().code, EACCES);
  EXPECT_EQ(disk_.remove("/nm/1.msg").error().code, EACCES);
  EXPECT_EQ(disk_.rename_noreplace("/nm/1.msg", "/nm/3.msg").error().code, EACCES);
  // Existing files in it can still be rewritten.
  EXPECT_TRUE(disk_.open("/nm/1.msg", OpenMode::kCreateTruncate).ok());
}

// As on a POSIX system, removal takes away the name while an open file stays readable. The buffer
// is larger than the 7 bytes of content, so one read is expected to return them all.
TEST_F(FakeDiskTest, OpenFileKeepsItsContentsAfterRemoval) {
  disk_.add_file("/a", "content");
  auto f = disk_.open("/a", OpenMode::kRead);
  ASSERT_TRUE(disk_.remove("/a").ok());
  char buf[16];
  auto n = (*f)->read(buf, sizeof buf);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::string(buf, *n), "content");
}

}  // namespace
}  // namespace mailpal
