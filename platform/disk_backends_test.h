// The fixture of the tests of the DOS file services as the programs rely on them, run on both
// backends (disk_backends_test.cc: names, folders, searches and renames; disk_files_test.cc:
// the files themselves): the host's real disk (PosixDisk on POSIX, Win32Disk on Windows) in a
// temporary folder and FakeDisk in memory, so the fake the other tests use behaves like the
// real thing. Drive C is mapped to the test's folder on each.
//
// Where Windows truly differs, the Windows build expects what Windows does (kWindows below):
// its names match without regard to case by the system's own rule, so a folder cannot hold two
// spellings of one name, nothing looks a spelling up, and a new or renamed file takes the
// spelling it is given (POSIX gives new names in lower case); drive letters are the system's
// drives; the read-only attribute of a folder means nothing to the system, which adds entries
// to it all the same; file times keep steps of 100 ns.
#pragma once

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

namespace mailpal::disk_backends {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// A new, empty folder under the system's temporary folder.
inline std::string make_temp_folder(const std::string& prefix) {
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

}  // namespace mailpal::disk_backends
