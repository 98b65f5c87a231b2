// The DOS file services as the programs rely on them, run on both backends: the host's real
// disk (PosixDisk on POSIX, Win32Disk on Windows) in a temporary folder and FakeDisk in memory,
// so the fake the other tests use behaves like the real thing. Drive C is mapped to the test's
// folder on each.
//
// Where Windows truly differs, the Windows build expects what Windows does (kWindows below):
// its names match without regard to case by the system's own rule, so a folder cannot hold two
// spellings of one name, nothing looks a spelling up, and a new or renamed file takes the
// spelling it is given (POSIX gives new names in lower case); drive letters are the system's
// drives; the read-only attribute of a folder means nothing to the system, which adds entries
// to it all the same; file times keep steps of 100 ns.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>

#include "platform/fake/fake_disk.h"
#include "platform/host.h"

namespace mailpal {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A new, empty folder under the system's temporary folder.
std::string make_temp_folder(const std::string& prefix) {
  std::random_device seed;
  std::mt19937_64 rng(seed());
  for (;;) {
    fs::path p = fs::temp_directory_path() / (prefix + std::to_string(rng() % 1000000000));
    std::error_code ec;
    if (fs::create_directory(p, ec)) return p.string();
    if (ec) std::abort();
  }
}

// Set-up and inspection from the host side, bypassing the Disk under test. rel paths are
// relative to drive C's folder, "/"-separated and spelled exactly.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Disk& disk() = 0;
  // Drive C's folder as a host path, for paths that reach it without the drive mapping.
  virtual std::string host_folder() = 0;
  virtual void add_file(const std::string& rel, const std::string& bytes) = 0;
  virtual void add_folder(const std::string& rel) = 0;
  virtual void set_read_only(const std::string& rel) = 0;
  // Names in a folder, sorted (the real directory order is the file system's).
  virtual std::vector<std::string> names(const std::string& rel) = 0;
  virtual std::optional<std::string> contents(const std::string& rel) = 0;
  // Runs body with drive C's folder as the current folder.
  virtual void in_drive_folder(const std::function<void()>& body) = 0;
  // What another user may plant: a symbolic link at rel to target (also relative to drive C's
  // folder, and need not exist), a FIFO.
  virtual void add_link(const std::string& rel, const std::string& target) = 0;
  virtual void add_fifo(const std::string& rel) = 0;
  virtual bool is_link(const std::string& rel) = 0;
  virtual void set_permissions(const std::string& rel, uint32_t bits) = 0;
  virtual std::optional<uint32_t> permissions(const std::string& rel) = 0;
};

class RealBackend : public Backend {
 public:
  RealBackend() {
    root_ = make_temp_folder("mailpal-disk-");
    disk_ = std::make_unique<HostDisk>(
        Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_C", root_}}));
  }
  ~RealBackend() override {
    // Read-only entries would keep an ordinary user (on Windows anyone) from removing them.
    for (auto& e : fs::recursive_directory_iterator(root_)) {
      if (e.is_symlink()) continue;  // a link's own bits mean nothing; its target may be gone
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(root_);
  }
  Disk& disk() override { return *disk_; }
  std::string host_folder() override { return root_; }
  void add_file(const std::string& rel, const std::string& bytes) override {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
  }
  void add_folder(const std::string& rel) override { fs::create_directories(root_ + "/" + rel); }
  void set_read_only(const std::string& rel) override {
    // The write bits on POSIX; the read-only attribute on Windows.
    fs::permissions(root_ + "/" + rel, fs::perms::owner_write | fs::perms::group_write |
                                           fs::perms::others_write,
                    fs::perm_options::remove);
  }
  std::vector<std::string> names(const std::string& rel) override {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(root_ + "/" + rel)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::optional<std::string> contents(const std::string& rel) override {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void in_drive_folder(const std::function<void()>& body) override {
    fs::path old = fs::current_path();
    fs::current_path(root_);
    body();
    fs::current_path(old);
  }
  // The tests that plant links and FIFOs and look at permission bits are POSIX-only.
  void add_link(const std::string& rel, const std::string& target) override {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    fs::create_symlink(root_ + "/" + target, root_ + "/" + rel);
  }
  void add_fifo(const std::string& rel) override {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
#if !defined(_WIN32)
    EXPECT_EQ(::mkfifo((root_ + "/" + rel).c_str(), 0644), 0);
#endif
  }
  bool is_link(const std::string& rel) override {
    return fs::is_symlink(fs::symlink_status(root_ + "/" + rel));
  }
  void set_permissions(const std::string& rel, uint32_t bits) override {
    fs::permissions(root_ + "/" + rel, static_cast<fs::perms>(bits), fs::perm_options::replace);
  }
  std::optional<uint32_t> permissions(const std::string& rel) override {
    std::error_code ec;
    auto st = fs::symlink_status(root_ + "/" + rel, ec);
    if (ec || !fs::exists(st)) return std::nullopt;
    return static_cast<uint32_t>(st.permissions() & fs::perms::mask);
  }

 private:
  std::string root_;
  std::unique_ptr<HostDisk> disk_;
};

class FakeBackend : public Backend {
 public:
  FakeBackend()
      : disk_([] { return FileTime{1700000000, 0}; },
              Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_C", "/c"}})) {
    disk_.add_folder("/c");
  }
  Disk& disk() override { return disk_; }
  std::string host_folder() override { return "/c"; }
  void add_file(const std::string& rel, const std::string& bytes) override {
    disk_.add_file("/c/" + rel, bytes);
  }
  void add_folder(const std::string& rel) override { disk_.add_folder("/c/" + rel); }
  void set_read_only(const std::string& rel) override { disk_.set_read_only("/c/" + rel); }
  std::vector<std::string> names(const std::string& rel) override {
    auto out = disk_.list("/c/" + rel);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::optional<std::string> contents(const std::string& rel) override {
    // Exact spelling, as the host sees it.
    size_t slash = rel.rfind('/');
    std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash);
    std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    auto listed = disk_.list("/c/" + folder);
    if (std::find(listed.begin(), listed.end(), name) == listed.end()) return std::nullopt;
    return disk_.read_file("/c/" + rel);
  }
  void in_drive_folder(const std::function<void()>& body) override {
    disk_.set_current_folder("/c");
    body();
    disk_.set_current_folder("/");
  }
  void add_link(const std::string& rel, const std::string& target) override {
    disk_.add_link("/c/" + rel, "/c/" + target);
  }
  void add_fifo(const std::string& rel) override { disk_.add_fifo("/c/" + rel); }
  bool is_link(const std::string& rel) override { return disk_.is_link("/c/" + rel); }
  void set_permissions(const std::string& rel, uint32_t bits) override {
    disk_.set_permissions("/c/" + rel, bits);
  }
  std::optional<uint32_t> permissions(const std::string& rel) override {
    return disk_.permissions("/c/" + rel);
  }

 private:
  FakeDisk disk_;
};

using Names = std::vector<std::string>;

class DiskTest : public ::testing::TestWithParam<const char*> {
 protected:
  DiskTest() {
    if (std::string(GetParam()) == "Real") {
      backend_ = std::make_unique<RealBackend>();
    } else {
      backend_ = std::make_unique<FakeBackend>();
    }
  }
  Disk& disk() { return backend_->disk(); }
  Backend& host() { return *backend_; }
  // The real backend of a Windows build, where the expectations are Windows'.
  bool windows() const { return kWindows && std::string(GetParam()) == "Real"; }
  // A name as a new entry gets it: lower case on POSIX and the fake, as given on Windows.
  std::string new_name(const std::string& given, const std::string& lower) const {
    return windows() ? given : lower;
  }
  // A time as the backend keeps it.
  FileTime kept(FileTime t) { return round_down_to_step(t, windows() ? 100 : 1); }

  // The whole contents, or "<errno name>" when opening or reading fails.
  std::string read(std::string_view path) {
    auto f = disk().open(path, OpenMode::kRead);
    if (!f.ok()) return err(f.error());
    std::string out;
    char buf[4096];
    for (;;) {
      auto n = (*f)->read(buf, sizeof buf);
      if (!n.ok()) return err(n.error());
      if (*n == 0) break;
      out.append(buf, *n);
    }
    EXPECT_TRUE((*f)->close().ok());
    return out;
  }

  Status write(std::string_view path, OpenMode mode, const std::string& bytes) {
    auto f = disk().open(path, mode);
    if (!f.ok()) return f.error();
    Status s = (*f)->write(bytes.data(), bytes.size());
    Status c = (*f)->close();
    return s.ok() ? c : s;
  }

  Names find(std::string_view pattern) {
    auto s = disk().find(pattern);
    if (!s.ok()) return {err(s.error())};
    Names out;
    std::string name;
    while ((*s)->next(name)) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string err(const Error& e) {
    switch (e.code) {
      case ENOENT: return "<ENOENT>";
      case ENOTDIR: return "<ENOTDIR>";
      case EISDIR: return "<EISDIR>";
      case EACCES: return "<EACCES>";
      case EEXIST: return "<EEXIST>";
      case ELOOP: return "<ELOOP>";
      case EINVAL: return "<EINVAL>";
      case ENXIO: return "<ENXIO>";
      case EBADF: return "<EBADF>";
      case EWOULDBLOCK: return "<EWOULDBLOCK>";
      default: return "<" + e.reason + ">";
    }
  }
  static std::string err(const Status& s) { return s.ok() ? "ok" : err(s.error()); }

  std::unique_ptr<Backend> backend_;
};

INSTANTIATE_TEST_SUITE_P(Backends, DiskTest, ::testing::Values("Real", "Fake"),
                         [](const auto& p) { return std::string(p.param); });

TEST_P(DiskTest, DosPathsFindHostEntriesWithoutRegardToCase) {
  host().add_file("fido/netmail/1.msg", "one");
  host().add_file("Mixed/Case.Txt", "mixed");
  const std::string nul_path("C:\\FIDO\\NETMAIL\\1.MSG\0junk", 26);
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"C:\\FIDO\\NETMAIL\\1.MSG", "one"},
      {"c:/fido/netmail/1.msg", "one"},
      {"C:\\\\FIDO//\\NETMAIL\\/\\1.MSG", "one"},  // runs of separators count as one
      {"C:FIDO\\NETMAIL\\1.MSG", "one"},           // no separator after the drive
      {"C:\\FIDO\\.\\NETMAIL\\..\\NETMAIL\\1.Msg", "one"},
      {"C:\\MIXED\\CASE.TXT", "mixed"},
      {"C:\\mixed\\case.txt", "mixed"},
      {nul_path, "one"},  // a DOS string ends at its NUL
      {"C:\\FIDO\\NETMAIL\\2.MSG", "<ENOENT>"},
      {"C:\\FIDO\\NOPE\\1.MSG", "<ENOENT>"},
      {"C:\\FIDO\\NETMAIL\\1.MSG\\X", "<ENOTDIR>"},
      {"C:\\FIDO\\NETMAIL", "<EISDIR>"},
      {"", "<ENOENT>"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.path), c.want) << c.path;
}

TEST_P(DiskTest, UnmappedDriveAndRootPathsStartAtTheHostRoot) {
  host().add_file("fido/netmail/1.msg", "one");
  if (windows()) {
    // A drive letter is the system's drive: "X:\..." and "\..." on the drive of the
    // current folder name the test's folder by its own path.
    HostDisk unmapped{Environment()};
    std::string upper = host().host_folder();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; });
    auto f = unmapped.open(upper + "\\FIDO\\NETMAIL\\1.MSG", OpenMode::kRead);
    ASSERT_TRUE(f.ok());
    char buf[4];
    EXPECT_EQ(*(*f)->read(buf, sizeof buf), 3u);
    host().in_drive_folder([&] {
      EXPECT_TRUE(unmapped.exists(upper.substr(2) + "/fido/netmail/1.msg"));
    });
    EXPECT_FALSE(unmapped.exists("C:" + upper.substr(2) + "\\FIDO\\NETMAIL\\2.MSG"));
    return;
  }
  std::string upper = host().host_folder();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; });
  std::string dos = upper;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  EXPECT_EQ(read(upper + "/FIDO/NETMAIL/1.MSG"), "one");
  EXPECT_EQ(read("D:" + dos + "\\FIDO\\NETMAIL\\1.MSG"), "one");  // drive dropped
  EXPECT_EQ(read("d:" + upper + "/fido/netmail/1.msg"), "one");
}

TEST_P(DiskTest, RelativePathsStartAtTheCurrentFolder) {
  host().add_file("fido/netmail/1.msg", "one");
  host().in_drive_folder([&] {
    EXPECT_EQ(read("FIDO\\NETMAIL\\1.MSG"), "one");
    EXPECT_EQ(read(".\\fido\\netmail\\1.MSG"), "one");
    EXPECT_EQ(find("FIDO\\NETMAIL\\*.MSG"), Names{"1.msg"});
    ASSERT_TRUE(write("NEW.TXT", OpenMode::kCreateTruncate, "n").ok());
  });
  EXPECT_EQ(host().contents("new.txt"), "n");
}

// The host's name for a DOS path, as messages show it: the entries that exist as spelled on
// the host, what is missing as a new entry would be named, from the current folder for a
// relative path.
TEST_P(DiskTest, HostNamesSpellWhatExistsAndLowerCaseTheRest) {
  host().add_file("Fido/NetMail/1.MSG", "one");
  const std::string c = host().host_folder();
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {"C:\\FIDO\\NETMAIL\\1.MSG", c + "/Fido/NetMail/1.MSG"},
      {"C:\\FIDO\\NETMAIL\\MAILPAL.TIM", c + "/Fido/NetMail/mailpal.tim"},
      {"C:\\FIDO\\MISSING\\MAILPAL.TIM", c + "/Fido/missing/mailpal.tim"},
      {"c:/fido/netmail", c + "/Fido/NetMail"},
  };
  if (windows()) {
    // The system matches the spelling itself: the path as given, from the drive's folder.
    EXPECT_EQ(disk().host_name("C:\\FIDO\\NETMAIL\\1.MSG"), c + "\\FIDO\\NETMAIL\\1.MSG");
    EXPECT_EQ(disk().host_name("c:/fido/missing/mailpal.tim"), c + "\\fido\\missing\\mailpal.tim");
    host().in_drive_folder([&] {
      EXPECT_EQ(disk().host_name("FIDO\\NEW.CFG"), c + "\\FIDO\\NEW.CFG");
    });
    return;
  }
  for (const auto& k : cases) EXPECT_EQ(disk().host_name(k.path), k.want) << k.path;
  host().in_drive_folder([&] {
    EXPECT_EQ(disk().host_name("FIDO\\NEW.CFG"), c + "/Fido/new.cfg");
  });
}

// Whether the program may add entries to a folder: not for a read-only folder, a file or a
// folder that is not there.
TEST_P(DiskTest, CanWriteInOnlyAWritableFolder) {
  host().add_file("nm/1.msg", "one");
  host().add_folder("ro");
  host().set_read_only("ro");
  EXPECT_TRUE(disk().can_write_in("C:\\NM"));
  EXPECT_EQ(disk().can_write_in("C:\\RO"), windows());  // Windows ignores a folder's attribute
  EXPECT_FALSE(disk().can_write_in("C:\\NOPE"));
  EXPECT_FALSE(disk().can_write_in("C:\\NM\\1.MSG"));
}

TEST_P(DiskTest, ExactSpellingComesFirst) {
  if (windows()) GTEST_SKIP() << "a Windows folder holds one spelling of a name";
  host().add_folder("Netmail");
  host().add_folder("NETMAIL");
  host().add_file("Netmail/a", "from Netmail");
  host().add_file("NETMAIL/a", "from NETMAIL");
  host().add_file("NETMAIL/b.msg", "lower b");
  host().add_file("NETMAIL/B.MSG", "upper B");
  EXPECT_EQ(read("C:\\Netmail\\a"), "from Netmail");
  EXPECT_EQ(read("C:\\NETMAIL\\a"), "from NETMAIL");
  EXPECT_EQ(read("C:\\NETMAIL\\b.msg"), "lower b");
  EXPECT_EQ(read("C:\\NETMAIL\\B.MSG"), "upper B");
  // No exact match: the lower-case spelling, then the upper-case one.
  EXPECT_EQ(read("C:\\NETMAIL\\b.Msg"), "lower b");
  EXPECT_EQ(read("C:\\netMAIL\\a"), "from NETMAIL");
}

// The time, the access tests and the open file's time name the same entry as a read does.
TEST_P(DiskTest, FileTimesAndAccessTestsTakeTheSameSpellingAsReads) {
  if (windows()) GTEST_SKIP() << "a Windows folder holds one spelling of a name";
  host().add_folder("Netmail");
  host().add_folder("NETMAIL");
  host().add_file("Netmail/a", "from Netmail");
  host().add_file("NETMAIL/a", "from NETMAIL");
  host().add_file("NETMAIL/b.msg", "lower b");
  host().add_file("NETMAIL/B.MSG", "upper B");
  host().set_read_only("NETMAIL/B.MSG");
  const FileTime netmail_a{1700000001, 1}, upper_a{1700000002, 2}, lower_b{1700000003, 3};
  ASSERT_TRUE(disk().set_mtime("C:\\Netmail\\a", netmail_a).ok());
  ASSERT_TRUE(disk().set_mtime("C:\\NETMAIL\\a", upper_a).ok());
  ASSERT_TRUE(disk().set_mtime("C:\\NETMAIL\\b.msg", lower_b).ok());
  struct Case {
    std::string path;
    std::optional<FileTime> time;  // nullopt: not found
    bool writable;
  };
  const Case cases[] = {
      {"C:\\Netmail\\a", netmail_a, true},
      {"C:\\NETMAIL\\a", upper_a, true},
      {"C:\\netMAIL\\a", upper_a, true},  // no exact folder: lower case, then upper case
      {"C:\\netmail\\A", upper_a, true},
      {"C:\\NETMAIL\\b.msg", lower_b, true},
      {"C:\\NETMAIL\\b.Msg", lower_b, true},
      {"C:\\NETMAIL\\B.MSG", std::nullopt, false},  // exists, read-only; time not fixed
      {"C:\\Netmail\\b.msg", std::nullopt, false},  // Netmail holds no b.msg
  };
  for (const auto& c : cases) {
    auto t = disk().mtime(c.path);
    bool found = c.path != "C:\\Netmail\\b.msg";
    EXPECT_EQ(t.ok(), found) << c.path;
    EXPECT_EQ(disk().exists(c.path), found) << c.path;
    EXPECT_EQ(disk().writable(c.path), c.writable) << c.path;
    if (!c.time) continue;
    EXPECT_EQ(*t, *c.time) << c.path;
    auto f = disk().open(c.path, OpenMode::kRead);
    ASSERT_TRUE(f.ok()) << c.path;
    auto ft = (*f)->mtime();
    ASSERT_TRUE(ft.ok()) << c.path;
    EXPECT_EQ(*ft, *c.time) << c.path;
    // The open file's time is read afresh: a change made while it is open shows.
    const FileTime later{c.time->sec + 100, 7};
    ASSERT_TRUE(disk().set_mtime(c.path, later).ok());
    ft = (*f)->mtime();
    ASSERT_TRUE(ft.ok()) << c.path;
    EXPECT_EQ(*ft, later) << c.path;
    ASSERT_TRUE(disk().set_mtime(c.path, *c.time).ok());
  }
}

TEST_P(DiskTest, NewFilesAreLowerCaseAndRewrittenFilesKeepTheirSpelling) {
  host().add_file("nm/1.msg", "old one");
  host().add_file("nm/NOTES.MSG", "old notes");
  host().add_file("nm/Log.Txt", "line1\n");
  ASSERT_TRUE(write("C:\\NM\\42.MSG", OpenMode::kCreateExclusive, "copy").ok());
  ASSERT_TRUE(write("C:\\NM\\1.MSG", OpenMode::kCreateTruncate, "new one").ok());
  ASSERT_TRUE(write("C:\\NM\\notes.msg", OpenMode::kCreateTruncate, "new notes").ok());
  ASSERT_TRUE(write("C:\\NM\\LOG.TXT", OpenMode::kAppend, "line2\n").ok());
  ASSERT_TRUE(write("C:\\NM\\MAILPAL.TIM", OpenMode::kCreateTruncate, "").ok());
  ASSERT_TRUE(write("C:\\NM\\NEW.LOG", OpenMode::kAppend, "a").ok());
  Names want{"1.msg", new_name("42.MSG", "42.msg"), "Log.Txt", "NOTES.MSG",
             new_name("MAILPAL.TIM", "mailpal.tim"), new_name("NEW.LOG", "new.log")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(host().names("nm"), want);
  EXPECT_EQ(host().contents(new_name("nm/42.MSG", "nm/42.msg")), "copy");
  EXPECT_EQ(host().contents("nm/1.msg"), "new one");
  EXPECT_EQ(host().contents("nm/NOTES.MSG"), "new notes");
  EXPECT_EQ(host().contents("nm/Log.Txt"), "line1\nline2\n");
  EXPECT_EQ(host().contents(new_name("nm/MAILPAL.TIM", "nm/mailpal.tim")), "");
}

TEST_P(DiskTest, SearchFindsOrdinaryFilesMatchingTheWildcard) {
  for (const char* n : {"12.msg", "NOTES.MSG", "3.MsG", "12.msgx", "FDSCAN", "fdscan.1",
                        "FDSCAN.123", "FDSCAN.1234", "FDSCANX.1", ".hidden.msg", ".FDSCAN.1"}) {
    host().add_file(std::string("nm/") + n, "x");
  }
  host().add_folder("nm/folder.msg");
  host().add_folder("nm/FDSCAN.DIR");
  EXPECT_EQ(find("C:\\NM\\*.MSG"), (Names{"12.msg", "3.MsG", "NOTES.MSG"}));
  EXPECT_EQ(find("c:/nm/fdscan.???"), (Names{"FDSCAN", "FDSCAN.123", "fdscan.1"}));
  EXPECT_EQ(find("C:\\NM\\12.MSG"), Names{"12.msg"});
  EXPECT_EQ(find("C:\\NM\\*.NONE"), Names{});
  EXPECT_EQ(find("C:\\NOPE\\*.MSG"), Names{"<ENOENT>"});
  EXPECT_EQ(find("C:\\NM\\12.msg\\*.MSG"), Names{"<ENOTDIR>"});
  host().in_drive_folder([&] { EXPECT_EQ(find("*.*"), Names{}); });  // only the folder nm
  EXPECT_EQ(find("C:*.*"), Names{});
}

// The program's hidden working files are listed by a call of their own: the hidden regular
// files only, whatever the case of their names, never the messages or a hidden folder.
TEST_P(DiskTest, HiddenFilesAreListedApartFromTheSearch) {
  for (const char* n : {"1.MSG", ".~1-2-0.$$$", ".MAILPAL.JNL", "notes.txt"}) {
    host().add_file(std::string("NM/") + n, "x");
  }
  host().add_folder("NM/.hidden-folder");
  auto names = disk().hidden_files("C:\\nm");
  ASSERT_TRUE(names.ok());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{".MAILPAL.JNL", ".~1-2-0.$$$"}));
  EXPECT_EQ(find("C:\\NM\\*.*"), (Names{"1.MSG", "notes.txt"}));
  EXPECT_TRUE(disk().hidden_files("C:\\NO\\SUCH").error().not_found());
}

// A watch names what came and went since it began, whoever did it: this program's own creates,
// renames and removals, and another program's files; nothing from before it began.
TEST_P(DiskTest, AWatchNamesTheFilesThatCameAndWent) {
  if (windows()) {
    // The Windows disk has no watch yet: the copy writer looks at the folder itself.
    EXPECT_EQ(disk().watch("C:\\"), nullptr);
    return;
  }
  host().add_file("NM/1.MSG", "old");
  host().add_file("NM/2.MSG", "old");
  auto watch = disk().watch("C:\\NM");
  ASSERT_NE(watch, nullptr);
  std::vector<FolderWatch::Change> changes;
  ASSERT_TRUE(watch->changes(changes));
  EXPECT_TRUE(changes.empty());

  auto created = disk().open("C:\\NM\\.~TEMP", OpenMode::kCreateExclusive);
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE((*created)->close().ok());
  ASSERT_TRUE(disk().rename_noreplace("C:\\NM\\.~TEMP", "C:\\NM\\3.MSG").ok());
  host().add_file("NM/40.msg", "another program's");
  ASSERT_TRUE(disk().remove("C:\\NM\\2.MSG").ok());
  ASSERT_TRUE(watch->changes(changes));
  std::vector<std::pair<std::string, bool>> seen;
  for (const auto& c : changes) seen.emplace_back(c.name, c.added);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{".~temp", true},
                                                             {".~temp", false},
                                                             {"3.msg", true},
                                                             {"40.msg", true},
                                                             {"2.MSG", false}}));
  changes.clear();
  ASSERT_TRUE(watch->changes(changes));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(disk().watch("C:\\NO\\SUCH"), nullptr);
}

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

TEST_P(DiskTest, RenameNoReplaceNeverReplaces) {
  host().add_file("nm/42.msg", "first");
  host().add_file("nm/.tmp", "second");
  EXPECT_EQ(err(disk().rename_noreplace("C:\\NM\\.TMP", "C:\\NM\\42.MSG")), "<EEXIST>");
  EXPECT_EQ(err(disk().rename_noreplace("C:\\NM\\.TMP", "C:\\NM\\42.msg")), "<EEXIST>");
  EXPECT_EQ(host().contents("nm/42.msg"), "first");
  EXPECT_EQ(host().contents("nm/.tmp"), "second");
  ASSERT_TRUE(disk().rename_noreplace("C:\\NM\\.TMP", "C:\\NM\\43.MSG").ok());
  EXPECT_EQ(host().names("nm"), (Names{"42.msg", new_name("43.MSG", "43.msg")}));
  EXPECT_EQ(host().contents(new_name("nm/43.MSG", "nm/43.msg")), "second");
  EXPECT_EQ(err(disk().rename_noreplace("C:\\NM\\.TMP", "C:\\NM\\44.MSG")), "<ENOENT>");
}

// The rename for a name known to be new looks only for the spellings as given, lower case and
// upper case; a file of another spelling is left alone and the new name made beside it.
TEST_P(DiskTest, RenameToANewNameLooksForThreeSpellings) {
  struct Case {
    const char* existing;  // host name in the case's folder, or nullptr
    const char* to;        // DOS name in that folder
    bool folder_in_lower_case;  // the folder spelled otherwise than on the host: the walk
    const char* result;
    Names after;  // besides the temporary file when it stays
  };
  // Windows: the system's own rule, under which every spelling of a name is taken.
  const Case kWindowsCases[] = {
      {nullptr, "43.MSG", false, "ok", {"43.MSG"}},
      {"43.msg", "43.MSG", false, "<EEXIST>", {"43.msg"}},
      {"43.MSG", "43.msg", false, "<EEXIST>", {"43.MSG"}},
      {"43.Msg", "43.MSG", false, "<EEXIST>", {"43.Msg"}},
      {nullptr, "44.MSG", true, "ok", {"44.MSG"}},
      {"44.MSG", "44.msg", true, "<EEXIST>", {"44.MSG"}},
  };
  const Case kPosixCases[] = {
      {nullptr, "43.MSG", false, "ok", {"43.msg"}},
      {"43.msg", "43.MSG", false, "<EEXIST>", {"43.msg"}},
      {"43.MSG", "43.MSG", false, "<EEXIST>", {"43.MSG"}},
      {"43.MSG", "43.msg", false, "<EEXIST>", {"43.MSG"}},
      {"43.Msg", "43.Msg", false, "<EEXIST>", {"43.Msg"}},  // the spelling given
      {"43.Msg", "43.MSG", false, "ok", {"43.Msg", "43.msg"}},
      {nullptr, "44.MSG", true, "ok", {"44.msg"}},
      {"44.MSG", "44.MSG", true, "<EEXIST>", {"44.MSG"}},
  };
  int i = 0;
  auto cases = windows() ? std::vector<Case>(std::begin(kWindowsCases), std::end(kWindowsCases))
                         : std::vector<Case>(std::begin(kPosixCases), std::end(kPosixCases));
  for (const auto& c : cases) {
    std::string folder = "F" + std::to_string(i++);
    host().add_folder(folder);
    if (c.existing) host().add_file(folder + "/" + c.existing, "first");
    host().add_file(folder + "/.tmp", "copy");
    std::string dos_folder = "C:\\" + (c.folder_in_lower_case ? "f" + folder.substr(1) : folder);
    std::string got =
        err(disk().rename_noreplace_new_name(dos_folder + "\\.TMP", dos_folder + "\\" + c.to));
    EXPECT_EQ(got, c.result) << folder << " " << c.to;
    Names after = c.after;
    if (got != "ok") after.push_back(".tmp");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(host().names(folder), after) << folder << " " << c.to;
    if (c.existing) {
      EXPECT_EQ(host().contents(folder + "/" + c.existing), "first");
    }
  }
  host().add_file("RO/.tmp", "copy");
  host().set_read_only("RO");
  EXPECT_EQ(err(disk().rename_noreplace_new_name("C:\\RO\\.TMP", "C:\\RO\\1.MSG")),
            windows() ? "ok" : "<EACCES>");
  EXPECT_EQ(err(disk().rename_noreplace_new_name("C:\\RO\\.GONE", "C:\\RO\\1.MSG")),
            "<ENOENT>");

  // The copy's temporary name has no letters: it names one entry whatever the case, found as
  // spelled or through a folder spelled otherwise, and the same answers hold.
  host().add_file("NUM/.~1-2-0.$$$", "copy");
  host().add_file("NUM/.~1-2-1.$$$", "copy");
  host().add_file("NUM/7.MSG", "first");
  host().add_file("RO/.~1-2-0.$$$", "copy");
  struct Letterless {
    const char* from;
    const char* to;
    const char* result;
  } const kLetterless[] = {
      {"C:\\NUM\\.~1-2-0.$$$", "C:\\NUM\\7.MSG", "<EEXIST>"},
      {"C:\\NUM\\.~1-2-0.$$$", "C:\\NUM\\8.MSG", "ok"},
      {"c:\\num\\.~1-2-1.$$$", "c:\\num\\9.MSG", "ok"},
      {"C:\\NUM\\.~1-2-0.$$$", "C:\\NUM\\10.MSG", "<ENOENT>"},
      {"C:\\RO\\.~1-2-0.$$$", "C:\\RO\\2.MSG", windows() ? "ok" : "<EACCES>"},
  };
  for (const auto& c : kLetterless) {
    EXPECT_EQ(err(disk().rename_noreplace_new_name(c.from, c.to)), c.result) << c.from << c.to;
  }
  EXPECT_EQ(host().names("NUM"), (Names{"7.MSG", new_name("8.MSG", "8.msg"),
                                        new_name("9.MSG", "9.msg")}));
  EXPECT_EQ(host().contents("NUM/7.MSG"), "first");
}

// Names without letters (the copy's temporary name) have one spelling only: the exclusive
// create gives the same answers as for any other name.
TEST_P(DiskTest, ExclusiveCreateOfANameWithoutLetters) {
  host().add_file("NM/.~1-2-0.$$$", "first");
  host().add_file("RO/x", "x");
  host().set_read_only("RO");
  struct Case {
    const char* path;
    const char* result;
  } const kCases[] = {
      {"C:\\NM\\.~1-2-0.$$$", "<EEXIST>"},
      {"C:\\NM\\.~1-2-1.$$$", "ok"},
      {"c:\\nm\\.~1-2-2.$$$", "ok"},  // the folder spelled otherwise: the walk finds it
      {"C:\\RO\\.~1-2-0.$$$", windows() ? "ok" : "<EACCES>"},
      {"C:\\NONE\\.~1-2-0.$$$", "<ENOENT>"},
      {"C:\\NM\\X\\.~1-2-0.$$$", "<ENOENT>"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(err(write(c.path, OpenMode::kCreateExclusive, "new")), c.result) << c.path;
  }
  EXPECT_EQ(host().contents("NM/.~1-2-0.$$$"), "first");
  EXPECT_EQ(host().contents("NM/.~1-2-1.$$$"), "new");
  EXPECT_EQ(host().names("NM"), (Names{".~1-2-0.$$$", ".~1-2-1.$$$", ".~1-2-2.$$$"}));
  EXPECT_EQ(host().names("RO"), windows() ? (Names{".~1-2-0.$$$", "x"}) : Names{"x"});
}

TEST_P(DiskTest, ExclusiveCreateRefusesAnyCase) {
  host().add_file("nm/42.msg", "first");
  EXPECT_EQ(err(write("C:\\NM\\42.MSG", OpenMode::kCreateExclusive, "second")), "<EEXIST>");
  EXPECT_EQ(host().contents("nm/42.msg"), "first");
  EXPECT_EQ(host().names("nm"), Names{"42.msg"});
}

TEST_P(DiskTest, RenameReplaceKeepsTheExistingSpelling) {
  host().add_file("MAILPAL.CFG", "old");
  host().add_file("cfg.tmp", "new");
  ASSERT_TRUE(disk().rename_replace("C:\\CFG.TMP", "C:\\mailpal.cfg").ok());
  EXPECT_EQ(host().names(""), Names{"MAILPAL.CFG"});
  EXPECT_EQ(host().contents("MAILPAL.CFG"), "new");
}

TEST_P(DiskTest, RemoveDeletesOneFile) {
  host().add_file("sem/FDNOSCAN.NOW", "");
  host().add_file("sem/mailpal.bsy", "");
  ASSERT_TRUE(disk().remove("C:\\SEM\\fdnoscan.now").ok());
  ASSERT_TRUE(disk().remove("C:\\SEM\\MAILPAL.BSY").ok());
  EXPECT_EQ(host().names("sem"), Names{});
  EXPECT_EQ(err(disk().remove("C:\\SEM\\MAILPAL.BSY")), "<ENOENT>");
  EXPECT_FALSE(disk().remove("C:\\SEM").ok());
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
}  // namespace mailpal
