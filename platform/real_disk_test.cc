// What only the POSIX backend can show: a device that is always full, links and special files
// in a search, the link-based no-replace rename and the environment it is handed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/real_disk.h"

namespace mailpal {
namespace {

namespace fs = std::filesystem;

class RealDiskTest : public ::testing::Test {
 protected:
  RealDiskTest() {
    std::string templ = (fs::temp_directory_path() / "mailpal-real-XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    root_ = templ;
  }
  ~RealDiskTest() override { fs::remove_all(root_); }

  void add_file(const std::string& rel, const std::string& bytes) {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
  }
  RealDisk mapped() {
    return RealDisk(Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_C", root_}}));
  }

  std::string root_;
};

TEST_F(RealDiskTest, FullDiskSurfacesFromWriteOrClose) {
  RealDisk disk{Environment()};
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
  std::string block(20000, 'x');
  Status w = (*big)->write(block.data(), block.size());
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().code, ENOSPC);
  EXPECT_FALSE((*big)->close().ok());
}

// A small file system that really fills up. Mounting needs root; elsewhere this is skipped.
TEST_F(RealDiskTest, FullFileSystemSurfacesFromWriteOrClose) {
  std::string mnt = root_ + "/small";
  fs::create_directory(mnt);
  if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  }
  RealDisk disk(Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_C", mnt}}));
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

TEST_F(RealDiskTest, SearchTakesLinksToFilesButNoOtherSpecialFiles) {
  add_file("1.msg", "x");
  fs::create_directory(root_ + "/sub");
  fs::create_symlink(root_ + "/1.msg", root_ + "/2.msg");
  fs::create_symlink(root_ + "/sub", root_ + "/3.msg");
  fs::create_symlink(root_ + "/none", root_ + "/4.msg");
  ASSERT_EQ(::mkfifo((root_ + "/5.msg").c_str(), 0644), 0);
  RealDisk disk = mapped();
  auto s = disk.find("C:\\*.MSG");
  ASSERT_TRUE(s.ok());
  std::vector<std::string> names;
  std::string name;
  while ((*s)->next(name)) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.msg", "2.msg"}));
  EXPECT_FALSE(disk.exists("C:\\4.MSG"));  // a link to nothing
}

TEST_F(RealDiskTest, AFifoNamedLikeAMessageDoesNotHangTheOpen) {
  ASSERT_EQ(::mkfifo((root_ + "/7.msg").c_str(), 0644), 0);
  RealDisk disk = mapped();
  auto f = disk.open("C:\\7.MSG", OpenMode::kRead);
  ASSERT_TRUE(f.ok());
  char c;
  EXPECT_EQ(*(*f)->read(&c, 1), 0u);  // no writer: the end at once
  (*f)->close();
  EXPECT_FALSE(disk.open("C:\\7.MSG", OpenMode::kAppend).ok());  // no reader: ENXIO
}

TEST_F(RealDiskTest, RenameByLinkNeverReplaces) {
  add_file("a", "A");
  add_file("b", "B");
  Status s = rename_by_link(root_ + "/a", root_ + "/b");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().code, EEXIST);
  ASSERT_TRUE(rename_by_link(root_ + "/a", root_ + "/c").ok());
  EXPECT_FALSE(fs::exists(root_ + "/a"));
  std::ifstream in(root_ + "/c");
  std::string got;
  in >> got;
  EXPECT_EQ(got, "A");
}

TEST_F(RealDiskTest, WrittenFileTimeIsTheHostsAtFullPrecision) {
  RealDisk disk = mapped();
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

TEST_F(RealDiskTest, DrivesComeFromTheEnvironmentItIsGivenNotTheProcess) {
  add_file("cfg", "here");
  ::setenv("MAILPAL_DRIVE_Q", root_.c_str(), 1);
  RealDisk unmapped{Environment()};
  EXPECT_FALSE(unmapped.exists("Q:\\CFG"));
  ::unsetenv("MAILPAL_DRIVE_Q");
  RealDisk disk(Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_Q", root_}}));
  EXPECT_TRUE(disk.exists("q:\\cfg"));
}

TEST_F(RealDiskTest, FolderWithoutWriteBitRefusesCreatesEvenForRoot) {
  fs::create_directory(root_ + "/nm");
  ::chmod((root_ + "/nm").c_str(), 0555);
  RealDisk disk = mapped();
  auto f = disk.open("C:\\NM\\1.MSG", OpenMode::kCreateExclusive);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().code, EACCES);
  EXPECT_FALSE(fs::exists(root_ + "/nm/1.msg"));
  ::chmod((root_ + "/nm").c_str(), 0755);
}

}  // namespace
}  // namespace mailpal
