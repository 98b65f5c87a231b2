// What only the POSIX backend can show: a device that is always full, a FIFO with a writer
// that never writes, a lock held by a process killed outright, the link-based no-replace
// rename and the environment it is handed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/posix/posix_disk.h"

namespace mailpal {
namespace {

namespace fs = std::filesystem;

// Gives folder the default ACL user::rw- group::r-- mask::r-- other::--- (in the kernel's form
// of an ACL), under which new files get fewer bits than asked; false (errno set) where the
// file system keeps no ACLs.
bool set_narrow_default_acl(const std::string& folder) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const uint32_t version = 2;
  const Entry entries[] = {{0x01, 6, ~0u}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return ::setxattr(folder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
}

class PosixDiskTest : public ::testing::Test {
 protected:
  PosixDiskTest() {
    std::string templ = (fs::temp_directory_path() / "mailpal-real-XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    root_ = templ;
  }
  ~PosixDiskTest() override { fs::remove_all(root_); }

  void add_file(const std::string& rel, const std::string& bytes) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
  }
  // The bytes of a file under the root; empty when it cannot be read.
  std::string file_text(const std::string& rel) const {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  PosixDisk mapped() {
    return PosixDisk(Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_C", root_}}));
  }

  std::string root_;
};

TEST_F(PosixDiskTest, FullDiskSurfacesFromWriteOrClose) {
  PosixDisk disk{Environment()};
  if (!disk.exists("\\DEV\\FULL")) GTEST_SKIP() << "no /dev/full here";
  // A small write waits in the buffer, so the full disk shows at close.
  auto small = disk.open("\\DEV\\FULL", OpenMode::kAppend);
  ASSERT_TRUE(small.ok()) << small.error().reason;
  EXPECT_TRUE((*small)->write("abc", 3).ok());
  Status closed = (*small)->close();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().code, ENOSPC);
  EXPECT_EQ(closed.error().reason, "No space left on device");
  // A big one reaches the device at once.
  auto big = disk.open("/dev/full", OpenMode::kCreateTruncate);
  ASSERT_TRUE(big.ok()) << big.error().reason;
  std::string block(1 << 20, 'x');  // beyond what the buffer holds
  Status w = (*big)->write(block.data(), block.size());
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().code, ENOSPC);
  EXPECT_FALSE((*big)->close().ok());
}

// A small file system that really fills up. Mounting needs root; elsewhere this is skipped.
TEST_F(PosixDiskTest, FullFileSystemSurfacesFromWriteOrClose) {
  std::string mnt = root_ + "/small";
  fs::create_directory(mnt);
  if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  }
  PosixDisk disk(Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_C", mnt}}));
  auto f = disk.open("C:\42.MSG", OpenMode::kCreateExclusive);
  ASSERT_TRUE(f.ok()) << f.error().reason;
  std::string line(1000, 'x');
  Status failed;
  for (int i = 0; i < 1000 && failed.ok(); ++i) failed = (*f)->write(line.data(), line.size());
  Status closed = (*f)->close();
  if (failed.ok()) failed = closed;
  EXPECT_FALSE(closed.ok());  // a failed write is not forgotten at close
  ::umount2(mnt.c_str(), MNT_DETACH);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, ENOSPC);
}

// A FIFO with a writer that never writes: a read would wait for ever. It is refused at the
// open, on what was opened, however it is named; for writing, with no reader, at once too.
TEST_F(PosixDiskTest, AFifoNamedLikeAMessageIsRefusedAtOnce) {
  const std::string fifo = root_ + "/7.msg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  PosixDisk disk = mapped();
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadNoLink}) {
    auto f = disk.open("C:\\7.MSG", mode);
    ASSERT_FALSE(f.ok());
    EXPECT_TRUE(f.error().not_regular()) << f.error().reason;
  }
  ::close(writer);
  auto w = disk.open("C:\\7.MSG", OpenMode::kAppend);
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().code, ENXIO);
}

// The lock of an open file ends with the process that holds it, also one killed with
// SIGKILL, which runs no code of ours on its way out.
TEST_F(PosixDiskTest, ALockEndsWithAProcessKilledOutright) {
  add_file("mailpal.lck", "");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixDisk disk = mapped();
    auto f = disk.open("C:\\MAILPAL.LCK", OpenMode::kAppend);
    char c = (f.ok() && (*f)->try_lock().ok()) ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(c, 'y');
  PosixDisk disk = mapped();
  auto f = disk.open("C:\\MAILPAL.LCK", OpenMode::kAppend);
  ASSERT_TRUE(f.ok());
  Status held = (*f)->try_lock();
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_FALSE(held.ok());
  EXPECT_TRUE(held.error().busy());
  EXPECT_TRUE((*f)->try_lock().ok());
}

TEST_F(PosixDiskTest, RenameByLinkNeverReplaces) {
  add_file("a", "A");
  add_file("b", "B");
  Status s = rename_by_link(root_ + "/a", root_ + "/b");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, EEXIST);
  ASSERT_TRUE(rename_by_link(root_ + "/a", root_ + "/c").ok());
  EXPECT_FALSE(fs::exists(root_ + "/a"));
  EXPECT_EQ(file_text("c"), "A");
}

TEST_F(PosixDiskTest, WrittenFileTimeIsTheHostsAtFullPrecision) {
  PosixDisk disk = mapped();
  auto f = disk.open("C:\\1.MSG", OpenMode::kCreateTruncate);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE((*f)->write("x", 1).ok());
  auto during = (*f)->mtime();
  ASSERT_TRUE((*f)->close().ok());
  struct stat st;
  ASSERT_EQ(::stat((root_ + "/1.msg").c_str(), &st), 0);
  FileTime host{st.st_mtim.tv_sec, static_cast<int32_t>(st.st_mtim.tv_nsec)};
  EXPECT_EQ(*disk.mtime("C:\\1.msg"), host);
  EXPECT_EQ(*during, host);  // the byte was on disk when the time was asked for
}

TEST_F(PosixDiskTest, DrivesComeFromTheEnvironmentItIsGivenNotTheProcess) {
  add_file("cfg", "here");
  ::setenv("MAILPAL_DRIVE_Q", root_.c_str(), 1);
  PosixDisk unmapped{Environment()};
  EXPECT_FALSE(unmapped.exists("Q:\\CFG"));
  ::unsetenv("MAILPAL_DRIVE_Q");
  PosixDisk disk(Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_Q", root_}}));
  EXPECT_TRUE(disk.exists("q:\\cfg"));
}

TEST_F(PosixDiskTest, FolderWithoutWriteBitRefusesCreatesEvenForRoot) {
  fs::create_directory(root_ + "/nm");
  ::chmod((root_ + "/nm").c_str(), 0555);
  PosixDisk disk = mapped();
  auto f = disk.open("C:\\NM\\1.MSG", OpenMode::kCreateExclusive);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().code, EACCES);
  EXPECT_FALSE(fs::exists(root_ + "/nm/1.msg"));
  ::chmod((root_ + "/nm").c_str(), 0755);
}

// The same refusal through the folder's descriptor, once the folder is the open one.
TEST_F(PosixDiskTest, TheOpenFolderWithoutWriteBitRefusesCreatesEvenForRoot) {
  fs::create_directory(root_ + "/nm");
  add_file("nm/1.msg", "");
  PosixDisk disk = mapped();
  ASSERT_TRUE(disk.exists("C:\\nm\\1.msg"));
  ::chmod((root_ + "/nm").c_str(), 0555);
  auto f = disk.create_exclusive("C:\\nm\\5", 0644);
  ::chmod((root_ + "/nm").c_str(), 0755);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().code, EACCES);
  EXPECT_FALSE(fs::exists(root_ + "/nm/5"));
}

// The boot a real disk names is the system's own: the kernel's boot_id without its line end,
// the same for every disk and every call, so two runs under one boot agree on it.
TEST_F(PosixDiskTest, TheBootIsTheKernelsBootIdForEveryDisk) {
  std::string kernel;
#ifdef __linux__
  std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), kernel);
#endif
  PosixDisk disk = mapped();
  const std::string boot = disk.boot_id();
  EXPECT_EQ(boot, kernel);
  EXPECT_EQ(disk.boot_id(), boot);
  EXPECT_EQ(PosixDisk(Environment{}).boot_id(), boot);
  EXPECT_EQ(boot.find_first_of(" \t\r\n"), std::string::npos);
}

// A new file gets the bits asked for whatever the umask, whether or not the umask would have
// cut them, by either way a create goes (a name with letters is looked up first).
TEST_F(PosixDiskTest, NewFilesTakeTheBitsAskedForUnderAnyUmask) {
  fs::create_directory(root_ + "/nm");
  const mode_t old_umask = ::umask(022);
  int made = 0;
  for (mode_t mask : {0000, 0022, 0027, 0077, 0777}) {
    ::umask(mask);
    PosixDisk disk = mapped();  // a disk reads the umask at its first create
    for (uint32_t bits : {0600u, 0640u, 0644u, 0666u, 0400u, 0000u}) {
      for (const char* stem : {"", "c"}) {
        SCOPED_TRACE(std::to_string(mask) + " " + std::to_string(bits) + " " + stem);
        std::string name = stem + std::to_string(++made);
        auto f = disk.create_exclusive("C:\\NM\\" + name, bits);
        ASSERT_TRUE(f.ok()) << f.error().reason;
        EXPECT_EQ(*(*f)->permissions(), bits);
        ASSERT_TRUE((*f)->close().ok());
        struct stat st;
        ASSERT_EQ(::stat((root_ + "/nm/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, bits);
      }
    }
  }
  ::umask(old_umask);
}

// In a folder with a default ACL the kernel gives a new file its bits from the ACL, not from
// the umask, and they can be fewer than those asked for; the file gets the bits asked for all
// the same.
TEST_F(PosixDiskTest, NewFilesTakeTheBitsAskedForUnderADefaultAcl) {
  const std::string folder = root_ + "/acl";
  fs::create_directory(folder);
  if (!set_narrow_default_acl(folder)) GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  const mode_t old_umask = ::umask(022);
  PosixDisk disk = mapped();
  for (const char* name : {"1", "c2"}) {
    auto f = disk.create_exclusive("C:\\ACL\\" + std::string(name), 0644);
    ASSERT_TRUE(f.ok()) << f.error().reason;
    ASSERT_TRUE((*f)->close().ok());
    struct stat st;
    ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << name;
  }
  ::umask(old_umask);
}

// A copy given to its original's owner ends up owned so, also where the kernel gave the new
// file another group (a set-group-ID folder, a folder of another group) and where it gave it
// the right one already. Giving a file away takes root.
TEST_F(PosixDiskTest, ANewFileGivenAwayHasTheOwnerAskedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file away takes root";
  const int64_t group = ::getegid();
  const int64_t other = group == 4242 ? 4243 : 4242;
  struct Case {
    bool set_group_id;
    int64_t folder_group;
    FileOwner asked;
  } const kCases[] = {
      {false, group, {0, group}},
      {false, group, {65534, 65534}},
      {false, group, {0, other}},
      {false, other, {0, group}},
      {false, other, {-1, other}},
      {true, other, {0, other}},
      {true, other, {0, group}},
      {true, other, {65534, -1}},
  };
  PosixDisk disk = mapped();
  int i = 0;
  for (const auto& c : kCases) {
    std::string folder = "f" + std::to_string(i++);
    fs::create_directory(root_ + "/" + folder);
    ASSERT_EQ(::chown((root_ + "/" + folder).c_str(), 0, static_cast<gid_t>(c.folder_group)), 0);
    if (c.set_group_id) ::chmod((root_ + "/" + folder).c_str(), 02755);
    for (const char* name : {"1", "c"}) {
      SCOPED_TRACE(folder + " " + name);
      auto f = disk.create_exclusive("C:\\" + folder + "\\" + name, 0644);
      ASSERT_TRUE(f.ok()) << f.error().reason;
      struct stat st;
      ASSERT_EQ(::stat((root_ + "/" + folder + "/" + name).c_str(), &st), 0);
      FileOwner want{c.asked.user < 0 ? static_cast<int64_t>(st.st_uid) : c.asked.user,
                     c.asked.group < 0 ? static_cast<int64_t>(st.st_gid) : c.asked.group};
      ASSERT_TRUE((*f)->set_owner(c.asked).ok());
      EXPECT_EQ(*(*f)->owner(), want);
      ASSERT_TRUE((*f)->close().ok());
      ASSERT_EQ(::stat((root_ + "/" + folder + "/" + name).c_str(), &st), 0);
      EXPECT_EQ((FileOwner{st.st_uid, st.st_gid}), want);
    }
  }
}

// Paths in one folder, one after the other, name their own files, and a path in another folder
// (or ending at a NUL, or naming a folder itself) is taken as it is written, whatever came
// before.
TEST_F(PosixDiskTest, PathsOneAfterAnotherNameTheirOwnFiles) {
  fs::create_directories(root_ + "/a/sub");
  fs::create_directories(root_ + "/b");
  add_file("a/1.msg", "a1");
  add_file("b/2.msg", "b2");
  add_file("top", "top");
  PosixDisk disk = mapped();
  struct Case {
    std::string path;
    bool exists;
  } const kCases[] = {
      {"C:\\A\\1.MSG", true},  {"C:\\a\\1.msg", true},  {"C:\\a\\2.msg", false},
      {"C:\\b\\2.msg", true},  {"C:\\b\\1.msg", false}, {"C:\\a\\1.msg", true},
      {"C:/a/1.msg", true},      {"C:\\a\\\\1.msg", true}, {"C:\\a\\sub\\..\\1.msg", true},
      {std::string("C:\\b\\2.msg\0\\x", 13), true}, {"C:\\a\\.", true}, {"C:\\a\\..", true},
      {"C:\\top", true},         {"C:top", true},           {"C:\\a\\top", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(disk.exists(c.path), c.exists) << c.path;
}

// A watch reports every name however many came since it was last read (more than one read of
// its queue holds), and says it lost track when its folder is moved away: the path may then
// name another folder.
// A watch hears only of what this kernel does: on a share another machine's messages would
// go unseen and a copy could take a number below theirs, so no watch is offered there.
TEST(FolderWatchFileSystems, OnlyFileSystemsWrittenThroughThisKernelAloneAreWatched) {
  struct Case {
    unsigned long type;
    const char* name;
    bool watched;
  };
  const Case cases[] = {
      {0xEF53, "ext4", true},        {0x01021994, "tmpfs", true},   {0x58465342, "xfs", true},
      {0x9123683E, "btrfs", true},   {0x4d44, "vfat", true},        {0x6969, "nfs", false},
      {0xFF534D42, "cifs", false},   {0xFE534D42, "smb2", false},   {0x517B, "smb", false},
      {0x65735546, "fuse", false},   {0x01021997, "9p", false},     {0x00C36400, "ceph", false},
      {0x7461636F, "ocfs2", false},  {0x01161970, "gfs2", false},
  };
  for (const Case& c : cases) EXPECT_EQ(watch_sees_every_change(c.type), c.watched) << c.name;
}

TEST_F(PosixDiskTest, AWatchReportsEveryNameAndLosesTrackOfAFolderMovedAway) {
  fs::create_directory(root_ + "/nm");
  PosixDisk disk = mapped();
  auto watch = disk.watch("C:\\NM");
  if (!watch) GTEST_SKIP() << "no folder watch on this system";
  std::vector<std::string> made;
  for (int i = 0; i < 300; ++i) {
    made.push_back(std::to_string(i) + std::string(200, 'x') + ".msg");
    add_file("nm/" + made.back(), "");
  }
  std::vector<FolderWatch::Change> changes;
  ASSERT_TRUE(watch->changes(changes));
  std::vector<std::string> seen;
  for (const auto& c : changes) seen.push_back(c.name);
  EXPECT_EQ(seen, made);

  fs::rename(root_ + "/nm", root_ + "/old");
  fs::create_directory(root_ + "/nm");
  changes.clear();
  EXPECT_FALSE(watch->changes(changes));
}

// The folder a run works in is opened once, on the first look at one of its entries, and
// closed when the disk looks in another folder and when the disk goes: no descriptor is left
// behind, and a folder that does not open (one not there as spelled) holds none.
TEST_F(PosixDiskTest, TheFolderDescriptorIsClosedWhenTheDiskMovesOnAndWhenItGoes) {
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd here";
  auto open_fds = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  fs::create_directories(root_ + "/a");
  fs::create_directories(root_ + "/b");
  add_file("a/1.msg", "a");
  add_file("b/2.msg", "b");
  const auto before = open_fds();
  {
    PosixDisk disk = mapped();
    struct Step {
      const char* path;
      bool exists;
      int held;  // descriptors the disk holds after the look
    } const kSteps[] = {
        {"C:\\a\\1.msg", true, 1},  {"C:\\a\\3.msg", false, 1}, {"C:\\b\\2.msg", true, 1},
        {"C:\\none\\1.msg", false, 0}, {"C:\\A\\1.MSG", true, 0},  {"C:\\a\\1.MSG", true, 1},
        {"C:\\b\\2.msg", true, 1},
    };
    for (const Step& s : kSteps) {
      EXPECT_EQ(disk.exists(s.path), s.exists) << s.path;
      EXPECT_EQ(open_fds(), before + s.held) << s.path;
    }
    auto f = disk.open("C:\\b\\2.msg", OpenMode::kReadNoLink);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(open_fds(), before + 2);
  }
  EXPECT_EQ(open_fds(), before);
}

// Through the folder's descriptor as through whole paths: a link planted in place of a message
// is refused where a link must be (a read that may not follow one, any create), and the file
// it names is neither read nor made nor changed.
TEST_F(PosixDiskTest, LinksPlantedInTheOpenFolderAreRefused) {
  fs::create_directories(root_ + "/nm");
  add_file("nm/1.msg", "one");
  add_file("target", "target");
  ASSERT_EQ(::symlink((root_ + "/target").c_str(), (root_ + "/nm/5.msg").c_str()), 0);
  ASSERT_EQ(::symlink((root_ + "/target").c_str(), (root_ + "/nm/77").c_str()), 0);
  ASSERT_EQ(::symlink((root_ + "/made").c_str(), (root_ + "/nm/78").c_str()), 0);
  PosixDisk disk = mapped();
  ASSERT_TRUE(disk.exists("C:\\nm\\1.MSG"));  // the folder is now the open one
  struct Case {
    const char* path;
    OpenMode mode;
    int error;  // 0: opens
  } const kCases[] = {
      {"C:\\nm\\5.MSG", OpenMode::kReadNoLink, ELOOP}, {"C:\\nm\\5.msg", OpenMode::kReadNoLink, ELOOP},
      {"C:\\nm\\5.msg", OpenMode::kRead, 0},           {"C:\\nm\\5.msg", OpenMode::kAppend, ELOOP},
      {"C:\\nm\\77", OpenMode::kCreateExclusive, EEXIST},
      {"C:\\nm\\78", OpenMode::kCreateExclusive, EEXIST},
      {"C:\\nm\\77", OpenMode::kCreateTruncate, ELOOP},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    auto f = c.mode == OpenMode::kCreateExclusive ? disk.create_exclusive(c.path, 0644)
                                                  : disk.open(c.path, c.mode);
    if (c.error == 0) {
      ASSERT_TRUE(f.ok()) << f.error().reason;
      char buf[16];
      EXPECT_EQ(*(*f)->read(buf, sizeof buf), 6u);
      continue;
    }
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error().code, c.error) << f.error().reason;
  }
  EXPECT_FALSE(fs::exists(root_ + "/made"));
  EXPECT_EQ(file_text("target"), "target");
}

// A copy's temporary name is renamed to its new name in the open folder only where no entry
// has that name in any spelling looked for (the name as given, upper case, and the lower case
// the new entry gets, guarded by the kernel), a link included, and only in a folder that takes
// new entries; a refused rename leaves both names as they were.
TEST_F(PosixDiskTest, ARenameToANewNameInTheOpenFolderNeverTakesANameInUse) {
  struct Case {
    const char* to;
    const char* planted;  // nullptr: nothing there
    bool link;
    bool read_only_folder;
    int error;  // 0: renamed
  } const kCases[] = {
      {"C:\\nm\\9.msg", nullptr, false, false, 0},
      {"C:\\nm\\9.MSG", nullptr, false, false, 0},
      {"C:\\nm\\9.msg", "9.MSG", false, false, EEXIST},
      {"C:\\nm\\9.msg", "9.MSG", true, false, EEXIST},
      {"C:\\nm\\9.MSG", "9.msg", false, false, EEXIST},
      {"C:\\nm\\9.msg", "9.msg", true, false, EEXIST},
      {"C:\\nm\\9.Msg", "9.Msg", false, false, EEXIST},
      {"C:\\nm\\9.msg", nullptr, false, true, EACCES},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.to) + " " + (c.planted ? c.planted : "-"));
    const std::string folder = root_ + "/nm";
    fs::remove_all(folder);
    fs::create_directories(folder);
    add_file("nm/1.msg", "one");
    add_file("nm/123", "copy");
    if (c.planted && c.link) {
      ASSERT_EQ(::symlink((root_ + "/gone").c_str(), (folder + "/" + c.planted).c_str()), 0);
    } else if (c.planted) {
      add_file(std::string("nm/") + c.planted, "old");
    }
    PosixDisk disk = mapped();
    ASSERT_TRUE(disk.exists("C:\\nm\\1.MSG"));
    if (c.read_only_folder) ::chmod(folder.c_str(), 0555);
    Status s = disk.rename_noreplace_new_name("C:\\nm\\123", c.to);
    ::chmod(folder.c_str(), 0755);
    if (c.error == 0) {
      ASSERT_TRUE(s.ok()) << s.error().reason;
      EXPECT_FALSE(fs::exists(folder + "/123"));
      EXPECT_EQ(file_text("nm/9.msg"), "copy");
    } else {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().code, c.error) << s.error().reason;
      EXPECT_TRUE(fs::exists(folder + "/123"));
      if (c.planted && !c.link) {
        EXPECT_EQ(fs::file_size(folder + "/" + c.planted), 3u);
      }
    }
  }
}

// A folder whose name is there in another spelling does not open as spelled; its entries are
// found by the walk, and every call works on it as on the folder that opens.
TEST_F(PosixDiskTest, AFolderSpelledInAnotherCaseWorksThroughTheWalk) {
  fs::create_directories(root_ + "/netmail");
  add_file("netmail/1.MSG", "one");
  PosixDisk disk = mapped();
  for (const char* folder : {"C:\\NETMAIL\\", "C:\\netmail\\"}) {
    SCOPED_TRACE(folder);
    const std::string f = folder;
    fs::remove(root_ + "/netmail/2.msg");
    EXPECT_TRUE(disk.exists(f + "1.msg"));
    ASSERT_TRUE(disk.mtime(f + "1.msg").ok());
    auto in = disk.open(f + "1.msg", OpenMode::kReadNoLink);
    ASSERT_TRUE(in.ok()) << in.error().reason;
    auto made = disk.create_exclusive(f + "42", 0600);
    ASSERT_TRUE(made.ok()) << made.error().reason;
    ASSERT_TRUE((*made)->write("x", 1).ok());
    ASSERT_TRUE((*made)->close().ok());
    EXPECT_EQ(disk.create_exclusive(f + "42", 0600).error().code, EEXIST);
    Status taken = disk.rename_noreplace_new_name(f + "42", f + "1.msg");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().code, EEXIST);
    ASSERT_TRUE(disk.rename_noreplace_new_name(f + "42", f + "2.MSG").ok());
    EXPECT_EQ(fs::file_size(root_ + "/netmail/2.msg"), 1u);
    EXPECT_EQ(fs::status(root_ + "/netmail/2.msg").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// The open folder is the one the disk found: when its path is taken over during a run by a
// link to another folder, the copies are made and named in the folder found, never through
// the link.
TEST_F(PosixDiskTest, AFolderSwappedForALinkDuringARunIsNotFollowed) {
  fs::create_directories(root_ + "/nm");
  fs::create_directories(root_ + "/elsewhere");
  add_file("nm/1.msg", "one");
  PosixDisk disk = mapped();
  ASSERT_TRUE(disk.exists("C:\\nm\\1.MSG"));
  fs::rename(root_ + "/nm", root_ + "/found");
  fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/nm");
  auto made = disk.create_exclusive("C:\\nm\\42", 0644);
  ASSERT_TRUE(made.ok()) << made.error().reason;
  ASSERT_TRUE((*made)->close().ok());
  ASSERT_TRUE(disk.rename_noreplace_new_name("C:\\nm\\42", "C:\\nm\\2.MSG").ok());
  // Read as spelled, too; a name in another spelling is looked for by the walk, by path.
  auto in = disk.open("C:\\nm\\1.msg", OpenMode::kReadNoLink);
  ASSERT_TRUE(in.ok()) << in.error().reason;
  EXPECT_TRUE(fs::exists(root_ + "/found/2.msg"));
  EXPECT_TRUE(fs::is_empty(root_ + "/elsewhere"));
}

// A create in the open folder gives the new file exactly the bits asked for, whatever the
// umask and also where the folder's default ACL gives the bits instead of the umask.
TEST_F(PosixDiskTest, NewFilesInTheOpenFolderTakeTheBitsAskedFor) {
  const std::string plain = root_ + "/nm", acl = root_ + "/acl";
  fs::create_directories(plain);
  fs::create_directories(acl);
  add_file("nm/1.msg", "");
  add_file("acl/1.msg", "");
  const bool has_acl = set_narrow_default_acl(acl);
  const mode_t old_umask = ::umask(022);
  int made = 100;
  for (mode_t mask : {0000, 0022, 0077}) {
    ::umask(mask);
    PosixDisk disk = mapped();
    for (const char* folder : {"nm", "acl"}) {
      if (std::string(folder) == "acl" && !has_acl) continue;
      const std::string dos = std::string("C:\\") + folder + "\\";
      ASSERT_TRUE(disk.exists(dos + "1.MSG"));
      for (uint32_t bits : {0600u, 0644u, 0666u}) {
        SCOPED_TRACE(std::to_string(mask) + " " + folder + " " + std::to_string(bits));
        const std::string name = std::to_string(++made);
        auto f = disk.create_exclusive(dos + name, bits);
        ASSERT_TRUE(f.ok()) << f.error().reason;
        EXPECT_EQ(*(*f)->permissions(), bits);
        ASSERT_TRUE((*f)->close().ok());
        struct stat st;
        ASSERT_EQ(::stat((root_ + "/" + folder + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, bits);
      }
    }
  }
  ::umask(old_umask);
}

}  // namespace
}  // namespace mailpal
