// The files of both disks (disk_backends_test.h): reads and writes, times, the read-only
// attribute, links and special files, permission bits, locks and flushes.
#include "platform/disk_backends_test.h"

namespace mailpal::disk_backends {
namespace {

TEST_P(DiskTest, ReadOnlyFileRefusesWritesAlsoForRoot) {
  host().add_file("log.txt", "keep");
  host().set_read_only("log.txt");
  EXPECT_TRUE(disk().exists("C:\\LOG.TXT"));
  EXPECT_FALSE(disk().writable("C:\\LOG.TXT"));
  for (OpenMode mode : {OpenMode::kCreateTruncate, OpenMode::kAppend}) {
    EXPECT_EQ(err(write("C:\\LOG.TXT", mode, "lost")), "<EACCES>");
  }
  EXPECT_EQ(err(write("C:\\LOG.TXT", OpenMode::kCreateExclusive, "lost")), "<EEXIST>");
  EXPECT_EQ(err(disk().remove("C:\\LOG.TXT")), "<EACCES>");
  host().add_file("tmp", "new");
  EXPECT_EQ(err(disk().rename_replace("C:\\TMP", "C:\\LOG.TXT")), "<EACCES>");
  EXPECT_EQ(read("C:\\LOG.TXT"), "keep");  // readable, and untouched
  host().add_file("open.txt", "w");
  EXPECT_TRUE(disk().writable("c:\\open.txt"));
  EXPECT_FALSE(disk().writable("c:\\missing.txt"));
  EXPECT_FALSE(disk().exists("c:\\missing.txt"));
}

TEST_P(DiskTest, ReadOnlyFolderRefusesNewEntries) {
  if (windows()) GTEST_SKIP() << "Windows adds entries to a folder whatever its attribute says";
  host().add_file("nm/1.msg", "one");
  host().add_file("other/x", "x");
  host().set_read_only("nm");
  EXPECT_EQ(err(write("C:\\NM\\2.MSG", OpenMode::kCreateTruncate, "2")), "<EACCES>");
  EXPECT_EQ(err(write("C:\\NM\\2.MSG", OpenMode::kCreateExclusive, "2")), "<EACCES>");
  EXPECT_EQ(err(write("C:\\NM\\2.MSG", OpenMode::kAppend, "2")), "<EACCES>");
  EXPECT_EQ(err(disk().rename_noreplace("C:\\OTHER\\X", "C:\\NM\\X")), "<EACCES>");
  EXPECT_EQ(err(disk().remove("C:\\NM\\1.MSG")), "<EACCES>");
  EXPECT_EQ(host().names("nm"), Names{"1.msg"});
  // A file already there can still be rewritten.
  EXPECT_TRUE(write("C:\\NM\\1.MSG", OpenMode::kCreateTruncate, "new").ok());
  EXPECT_EQ(host().contents("nm/1.msg"), "new");
}

TEST_P(DiskTest, ModificationTimesKeepNanosecondsAndPass2038) {
  host().add_file("MAILPAL.TIM", "");
  host().add_folder("nm");
  for (FileTime t : {FileTime{1700000000, 123456789}, FileTime{4102444800, 1}, FileTime{0, 0}}) {
    ASSERT_TRUE(disk().set_mtime("C:\\mailpal.tim", t).ok());
    auto m = disk().mtime("C:\\MAILPAL.TIM");
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(*m, kept(t));
    auto f = disk().open("C:\\MAILPAL.TIM", OpenMode::kRead);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(*(*f)->mtime(), kept(t));
  }
  if (windows()) {
    EXPECT_EQ(disk().time_step_ns("C:\\"), 100);
  }
  ASSERT_TRUE(disk().set_mtime("C:\\NM", FileTime{1600000000, 5}).ok());
  EXPECT_EQ(*disk().mtime("C:\\NM"), kept(FileTime{1600000000, 5}));
  auto missing = disk().mtime("C:\\NONE.TIM");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().not_found());
  EXPECT_EQ(missing.error().reason, "No such file or directory");
  EXPECT_EQ(err(disk().set_mtime("C:\\NONE.TIM", {})), "<ENOENT>");
}

// The first time asked of a file opened for reading, before it is read, is its time as it
// was opened, and its size then goes with it; once reading has begun, a change while it is
// read shows in both.
TEST_P(DiskTest, AnOpenFileGivesItsTimeAsOpenedThenAfresh) {
  host().add_file("m.msg", "text");
  const FileTime opened{1700000000, 1}, changed{1700000100, 2}, again{1700000200, 3};
  ASSERT_TRUE(disk().set_mtime("C:\\M.MSG", opened).ok());
  auto f = disk().open("C:\\M.MSG", OpenMode::kRead);
  ASSERT_TRUE(f.ok());
  host().add_file("m.msg", "a longer text");
  ASSERT_TRUE(disk().set_mtime("C:\\M.MSG", changed).ok());
  EXPECT_EQ(*(*f)->mtime(), kept(opened));
  if (!windows()) {
    EXPECT_EQ(*(*f)->size(), 4);
  }
  char c;
  ASSERT_EQ(*(*f)->read(&c, 1), 1u);
  EXPECT_EQ(*(*f)->size(), 13);
  ASSERT_TRUE(disk().set_mtime("C:\\M.MSG", again).ok());
  EXPECT_EQ(*(*f)->mtime(), kept(again));
  EXPECT_TRUE((*f)->close().ok());
}

TEST_P(DiskTest, WritesComeBackByteForByte) {
  host().add_folder("nm");
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7) % 256);
  auto f = disk().open("C:\\NM\\1.MSG", OpenMode::kCreateTruncate);
  ASSERT_TRUE(f.ok());
  // Small and big pieces, as a header, lines and a whole body would come.
  size_t pos = 0;
  for (size_t piece : {190u, 1u, 13u, 20000u, 8192u, 3u, 40000u}) {
    size_t n = std::min(piece, bytes.size() - pos);
    ASSERT_TRUE((*f)->write(bytes.data() + pos, n).ok());
    pos += n;
  }
  ASSERT_TRUE((*f)->write(bytes.data() + pos, bytes.size() - pos).ok());
  ASSERT_TRUE((*f)->close().ok());
  EXPECT_FALSE((*f)->close().ok());
  EXPECT_FALSE((*f)->write("x", 1).ok());
  EXPECT_EQ(read("C:\\NM\\1.MSG"), bytes);

  auto r = disk().open("C:\\NM\\1.MSG", OpenMode::kRead);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE((*r)->write("x", 1).ok());  // opened for reading only
  std::string head(190, '\0');
  auto n = (*r)->read(head.data(), head.size());
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 190u);
  EXPECT_EQ(head, bytes.substr(0, 190));
}

TEST_P(DiskTest, ShortFileReadsToItsEnd) {
  host().add_file("short.msg", std::string(100, 'h'));
  auto f = disk().open("C:\\SHORT.MSG", OpenMode::kRead);
  ASSERT_TRUE(f.ok());
  char buf[190];
  EXPECT_EQ(*(*f)->read(buf, sizeof buf), 100u);
  EXPECT_EQ(*(*f)->read(buf, sizeof buf), 0u);
}

// A link planted under a name that is written never leads the write elsewhere: every writing
// mode refuses it, whether it names a file (which would be emptied or appended to) or nothing
// (which would be created), and so does setting its time.
TEST_P(DiskTest, NothingIsWrittenThroughALink) {
  if (windows()) GTEST_SKIP() << "links and FIFOs are planted on POSIX only";
  host().add_file("outside/victim", "precious");
  host().add_link("sema/fdnoscan.now", "outside/victim");
  host().add_link("sema/dangling", "outside/created");
  struct Case {
    const char* path;
    OpenMode mode;
    const char* want;
  };
  const Case cases[] = {
      {"C:\\SEMA\\FDNOSCAN.NOW", OpenMode::kCreateTruncate, "<ELOOP>"},
      {"C:\\SEMA\\FDNOSCAN.NOW", OpenMode::kAppend, "<ELOOP>"},
      {"C:\\SEMA\\FDNOSCAN.NOW", OpenMode::kCreateExclusive, "<EEXIST>"},
      {"c:\\sema\\fdnoscan.now", OpenMode::kCreateTruncate, "<ELOOP>"},
      {"C:\\SEMA\\DANGLING", OpenMode::kCreateTruncate, "<ELOOP>"},
      {"C:\\SEMA\\DANGLING", OpenMode::kAppend, "<ELOOP>"},
      {"C:\\SEMA\\DANGLING", OpenMode::kCreateExclusive, "<EEXIST>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(static_cast<int>(c.mode)));
    Status s = write(c.path, c.mode, "written");
    EXPECT_EQ(err(s), c.want);
    if (!s.ok() && s.error().link_refused()) {
      EXPECT_EQ(s.error().reason, "Is a symbolic link, not followed");
    }
  }
  auto created = disk().create_exclusive("C:\\SEMA\\DANGLING", 0600);
  EXPECT_EQ(created.ok() ? "ok" : err(created.error()), "<EEXIST>");
  auto before = disk().mtime("C:\\OUTSIDE\\VICTIM");
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(err(disk().set_mtime("C:\\SEMA\\FDNOSCAN.NOW", FileTime{86400, 0})), "<ELOOP>");
  EXPECT_EQ(*disk().mtime("C:\\OUTSIDE\\VICTIM"), *before);
  EXPECT_EQ(host().contents("outside/victim"), "precious");
  EXPECT_EQ(host().names("outside"), Names{"victim"});
  EXPECT_TRUE(host().is_link("sema/fdnoscan.now"));
  EXPECT_TRUE(host().is_link("sema/dangling"));
  // The link itself can go, as a semaphore of ours does.
  EXPECT_TRUE(disk().remove("C:\\SEMA\\FDNOSCAN.NOW").ok());
  EXPECT_EQ(host().contents("outside/victim"), "precious");
}

// Only a regular file is read, judged on the file as opened: a FIFO, whose read would wait for
// a writer for ever, is refused at once, also behind a link. kReadNoLink takes no link at all.
TEST_P(DiskTest, OnlyRegularFilesAreRead) {
  if (windows()) GTEST_SKIP() << "links and FIFOs are planted on POSIX only";
  host().add_file("nm/1.msg", "one");
  host().add_link("nm/2.msg", "nm/1.msg");
  host().add_fifo("nm/3.msg");
  host().add_link("nm/4.msg", "nm/3.msg");
  host().add_link("nm/5.msg", "nm/none");
  host().add_folder("nm/6.msg");
  struct Case {
    const char* path;
    const char* read;      // kRead
    const char* no_link;   // kReadNoLink
  };
  const Case cases[] = {
      {"C:\\NM\\1.MSG", "one", "one"},
      {"C:\\NM\\2.MSG", "one", "<ELOOP>"},
      {"C:\\NM\\3.MSG", "<EINVAL>", "<EINVAL>"},
      {"C:\\NM\\4.MSG", "<EINVAL>", "<ELOOP>"},
      {"C:\\NM\\5.MSG", "<ENOENT>", "<ELOOP>"},
      {"C:\\NM\\6.MSG", "<EISDIR>", "<EISDIR>"},
      {"C:\\NM\\7.MSG", "<ENOENT>", "<ENOENT>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(read(c.path), c.read);
    auto f = disk().open(c.path, OpenMode::kReadNoLink);
    if (!f.ok()) {
      EXPECT_EQ(err(f.error()), c.no_link);
      if (f.error().not_regular()) {
        EXPECT_EQ(f.error().reason, "Not a regular file");
      }
      continue;
    }
    char buf[16];
    auto n = (*f)->read(buf, sizeof buf);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(buf, *n), c.no_link);
  }
}

// A search finds regular files only: a link is passed over like a folder, whatever it points
// to, and so is a FIFO.
TEST_P(DiskTest, SearchPassesOverLinksAndSpecialFiles) {
  if (windows()) GTEST_SKIP() << "links and FIFOs are planted on POSIX only";
  host().add_file("nm/1.msg", "x");
  host().add_file("outside/9.msg", "x");
  host().add_link("nm/2.msg", "outside/9.msg");
  host().add_link("nm/3.msg", "outside");
  host().add_link("nm/4.msg", "none");
  host().add_fifo("nm/5.msg");
  host().add_folder("nm/6.msg");
  EXPECT_EQ(find("C:\\NM\\*.MSG"), Names{"1.msg"});
  EXPECT_FALSE(disk().exists("C:\\NM\\4.MSG"));  // a link to nothing
  EXPECT_TRUE(disk().exists("C:\\NM\\2.MSG"));   // the access tests look through a link
}

// A new file made with permission bits has exactly those, whatever the process's umask; an
// open file gives the bits it has. Nothing is made over a name that is taken.
TEST_P(DiskTest, NewFileTakesThePermissionBitsGiven) {
  if (windows()) GTEST_SKIP() << "a Windows file takes its folder's access rules";
  host().add_folder("nm");
#if !defined(_WIN32)
  const mode_t old_umask = ::umask(022);
#endif
  const uint32_t cases[] = {0600, 0640, 0644, 0664, 0666, 0400};
  for (uint32_t bits : cases) {
    SCOPED_TRACE(bits);
    const std::string name = "c" + std::to_string(bits);
    auto f = disk().create_exclusive("C:\\NM\\" + name, bits);
    ASSERT_TRUE(f.ok()) << f.error().reason;
    ASSERT_TRUE((*f)->write("copy", 4).ok());  // open for writing even with no write bit
    ASSERT_TRUE((*f)->close().ok());
    EXPECT_EQ(host().permissions("nm/" + name), bits);
    EXPECT_EQ(host().contents("nm/" + name), "copy");
    host().add_file("nm/o" + name, "original");
    host().set_permissions("nm/o" + name, bits);
    auto o = disk().open("C:\\NM\\O" + name, OpenMode::kReadNoLink);
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(*(*o)->permissions(), bits);
  }
#if !defined(_WIN32)
  ::umask(old_umask);
#endif
  host().add_file("nm/taken", "first");
  auto again = disk().create_exclusive("C:\\NM\\TAKEN", 0600);
  EXPECT_EQ(again.ok() ? "ok" : err(again.error()), "<EEXIST>");
  EXPECT_EQ(host().contents("nm/taken"), "first");
}

// The lock of an open file: one open holds it, any other (here in the same process) is told
// it is busy until the first is closed or dropped.
TEST_P(DiskTest, OneOpenOfAFileHoldsItsLock) {
  host().add_file("nm/mailpal.lck", "");
  auto open = [&] {
    auto f = disk().open("C:\\NM\\MAILPAL.LCK", OpenMode::kAppend);
    EXPECT_TRUE(f.ok());
    return std::move(*f);
  };
  auto first = open();
  auto second = open();
  Status taken = first->try_lock();
  EXPECT_TRUE(taken.ok()) << taken.error().reason;
  EXPECT_TRUE(first->try_lock().ok());  // taken again by its holder
  Status busy = second->try_lock();
  ASSERT_FALSE(busy.ok());
  EXPECT_TRUE(busy.error().busy()) << busy.error().reason;
  EXPECT_TRUE(first->close().ok());
  EXPECT_TRUE(second->try_lock().ok());
  auto third = open();
  EXPECT_TRUE(third->try_lock().error().busy());
  second.reset();  // dropped without a close, as at a crash
  EXPECT_TRUE(third->try_lock().ok());
  EXPECT_TRUE(third->close().ok());
  EXPECT_EQ(err(third->try_lock()), "<EBADF>");
}

// Flushing: a file's data and a folder's entries; what is flushed reads back; a closed file
// and a missing folder are refused.
TEST_P(DiskTest, FilesAndFoldersAreFlushed) {
  host().add_folder("nm");
  auto f = disk().create_exclusive("C:\\NM\\1.MSG", 0644);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE((*f)->write("copy", 4).ok());
  EXPECT_TRUE((*f)->sync().ok());
  EXPECT_EQ(host().contents("nm/1.msg"), "copy");  // written out, before the close
  ASSERT_TRUE((*f)->close().ok());
  EXPECT_EQ(err((*f)->sync()), "<EBADF>");
  auto r = disk().open("C:\\NM\\1.MSG", OpenMode::kRead);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE((*r)->sync().ok());
  EXPECT_TRUE(disk().sync_folder("C:\\NM").ok());
  EXPECT_TRUE(disk().sync_folder("c:\\nm\\").ok());
  EXPECT_EQ(err(disk().sync_folder("C:\\NONE")), "<ENOENT>");
  EXPECT_EQ(err(disk().sync_folder("C:\\NM\\1.MSG")), "<ENOTDIR>");
}

}  // namespace
}  // namespace mailpal::disk_backends
