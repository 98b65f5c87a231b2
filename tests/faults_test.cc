// Faults a sysop's machine produces, through whole forwarder runs (and palsetup saves): a disk
// that fills up while a copy is written, a read-only netmail folder, missing folders, a
// configuration path that names a folder, a stored message that vanishes or shrinks between the
// folder search and its opening, and the mailer's scan semaphore that never goes away. Each case
// runs on the real disk where a real disk can produce the fault (a small tmpfs, mounted when
// the tests run as root) and on the fault-injecting fake disk otherwise, and checks how the run
// ends: the message, the exit code, the stored messages untouched, no partial copy, the run
// timestamp renewed only after a complete pass, and no semaphore of ours left behind.
//
// Outcomes decided here where nothing else says: a missing netmail folder is searched as an
// empty one and then fails the new timestamp (exit 1, nothing created); a missing semaphore
// folder only costs the semaphores; a
// configuration path that names a folder is "Can't find" (exit 1); palsetup with a folder under
// its file name edits a new record and reports the failed save (exit 1); a message cut by
// another program got a new time and is taken whole by the next run; a message that grows while
// it is copied is dropped from this run and copied once by the next.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/config_record.h"
#include "common/text.h"
#include "forwarder/message.h"
#include "forwarder/run.h"
#include "forwarder/state.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_forwarding_disk.h"
#include "platform/posix/posix_disk.h"
#include "setup/frame.h"
#include "setup/test_session.h"
#include "tests/binary_world.h"

namespace mailpal {
namespace {

namespace fs = std::filesystem;

// 7 August 1994 on the fake clock (UTC): the previous run at 09:00, messages stored at 09:30,
// this run at 10:00.
FileTime at(int hour, int minute) { return {seconds_from_civil(1994, 8, 7, hour, minute, 0), 0}; }

std::string stored_message(const std::string& to, const std::string& body) {
  return testing::stored_message("John Smith", to, body, "Faults");
}

// A body of many CR-ended lines, size bytes or a little more.
std::string long_body(size_t size) {
  std::string body;
  while (body.size() < size) body += "A line of the body that goes on for a while, number " +
                                     std::to_string(body.size()) + "\r";
  return body;
}

// Where the run's files live. Both disks see drive F: as the world's folder, so the same
// configuration serves both. Set-up and inspection go through the Disk itself, except for the
// listing, which must see hidden (temporary) files too.
class World {
 public:
  virtual ~World() = default;
  virtual Disk& disk() = 0;
  virtual std::vector<std::string> names(const std::string& dos_folder) = 0;
  virtual const char* kind() const = 0;
  // Creates the folders on the way to a file, as an installation would have them.
  virtual void make_folders_for(const std::string& dos_path) = 0;

  // The faults, each as this disk can make it. A small disk of its own for the folder (made
  // before anything is put there); false where this world cannot have one.
  virtual bool small_disk(const std::string& dos_folder, size_t size) = 0;
  // Fills the folder's disk up, until unfill().
  virtual void fill_up(const std::string& dos_folder) = 0;
  virtual void unfill() {}
  // Makes a file or folder read-only; the errno a write there then meets.
  virtual int make_read_only(const std::string& dos_path) = 0;
  // Another program appends to the file, behind the disk's back.
  virtual void append_behind(const std::string& dos_path, std::string_view bytes) = 0;
  // The folder becomes the current one until leave().
  virtual void enter(const std::string& dos_folder) = 0;
  virtual void leave() {}
  // The host path a run names for MAILPAL.TIM in a netmail folder that is not there: the
  // existing folders as spelled, the missing ones in lower case.
  virtual std::string new_timestamp_host_path() const = 0;
  // The names at the root of the world's whole tree, where the world can list it.
  virtual std::optional<std::vector<std::string>> names_at_root() { return std::nullopt; }
  Environment env;

  void put(const std::string& path, std::string_view bytes, FileTime t) {
    make_folders_for(path);
    auto f = disk().open(path, OpenMode::kCreateTruncate);
    ASSERT_TRUE(f.ok()) << path << ": " << f.error().reason;
    ASSERT_TRUE((*f)->write(bytes.data(), bytes.size()).ok()) << path;
    ASSERT_TRUE((*f)->close().ok()) << path;
    ASSERT_TRUE(disk().set_mtime(path, t).ok()) << path;
  }
  std::optional<std::string> get(const std::string& path) {
    auto f = disk().open(path, OpenMode::kRead);
    if (!f.ok()) return std::nullopt;
    std::string out;
    char buf[8192];
    for (;;) {
      auto n = (*f)->read(buf, sizeof buf);
      if (!n.ok() || *n == 0) break;
      out.append(buf, *n);
    }
    (*f)->close();
    return out;
  }
};

class FakeWorld : public World {
 public:
  explicit FakeWorld(FakeClock& clock)
      : fake(std::function<FileTime()>([&clock] { return clock.now(); }),
             Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_F", "/W"}})) {
    env.set("MAILPAL_DRIVE_F", "/W");
    fake.add_folder("/W");
  }
  Disk& disk() override { return fake; }
  std::vector<std::string> names(const std::string& dos_folder) override {
    std::string p = dos_folder;
    for (char& c : p) c = c == '\\' ? '/' : c;
    return fake.list("/W" + p.substr(2));
  }
  const char* kind() const override { return "fake disk"; }
  void make_folders_for(const std::string& dos_path) override {
    std::string p = dos_path.substr(2, dos_path.rfind('\\') - 2);
    fake.add_folder("/W" + p);
  }
  // Its disk is as small as fill_up() makes it.
  bool small_disk(const std::string&, size_t) override { return true; }
  void fill_up(const std::string&) override { fake.set_write_budget(100); }
  void unfill() override { fake.clear_write_budget(); }
  int make_read_only(const std::string& dos_path) override {
    fake.set_read_only(dos_path);
    return EACCES;
  }
  void append_behind(const std::string& dos_path, std::string_view bytes) override {
    fake.add_file(fake.host_name(dos_path), get(dos_path).value_or("") + std::string(bytes));
  }
  void enter(const std::string& dos_folder) override {
    fake.set_current_folder(fake.host_name(dos_folder));
  }
  std::string new_timestamp_host_path() const override {
    return "/W/FIDO/netmail/mailpal.tim";
  }
  std::optional<std::vector<std::string>> names_at_root() override { return fake.list("/"); }
  FakeDisk fake;
};

class RealWorld : public World {
 public:
  RealWorld() {
    std::string templ = (fs::temp_directory_path() / "mailpal-faults-XXXXXX").string();
    if (!::mkdtemp(templ.data())) std::abort();
    root = templ;
    env.set("MAILPAL_DRIVE_F", root.string());
    real = std::make_unique<PosixDisk>(env);
  }
  ~RealWorld() override {
    for (const auto& m : mounts) ::umount2(m.c_str(), MNT_DETACH);
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(root, ec)) {
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root, ec);
  }
  Disk& disk() override { return *real; }
  std::vector<std::string> names(const std::string& dos_folder) override {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(host(dos_folder), ec)) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }
  const char* kind() const override { return "real disk"; }
  void make_folders_for(const std::string& dos_path) override {
    fs::create_directories(host(dos_path).parent_path());
  }
  bool small_disk(const std::string& dos_folder, size_t size) override {
    return mount_tmpfs(dos_folder, size);
  }
  void fill_up(const std::string& dos_folder) override {
    const auto filler = host(dos_folder + "\\FILLER");
    std::string block(4096, 'x');
    FILE* f = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  // A folder of a disk of its own becomes a read-only file system; anything else loses its
  // write bits.
  int make_read_only(const std::string& dos_path) override {
    const fs::path where = host(dos_path);
    if (std::find(mounts.begin(), mounts.end(), where) != mounts.end()) {
      EXPECT_EQ(::mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
      return EROFS;
    }
    fs::permissions(where, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    return EACCES;
  }
  void append_behind(const std::string& dos_path, std::string_view bytes) override {
    std::ofstream(host(dos_path), std::ios::binary | std::ios::app) << bytes;
  }
  void enter(const std::string& dos_folder) override {
    ASSERT_EQ(::chdir(host(dos_folder).c_str()), 0);
  }
  void leave() override { ASSERT_EQ(::chdir("/"), 0); }
  std::string new_timestamp_host_path() const override {
    return (root / "fido" / "netmail" / "mailpal.tim").string();
  }
  fs::path host(const std::string& dos_path) const {
    std::string p = dos_path.substr(3);
    for (char& c : p) {
      if (c == '\\') c = '/';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return root / p;
  }
  // Mounts a tmpfs of size bytes on the folder (which it creates). False when this process may
  // not mount (not root, or a container without the right).
  bool mount_tmpfs(const std::string& dos_folder, size_t size) {
    fs::path where = host(dos_folder);
    fs::create_directories(where);
    const std::string options = "size=" + std::to_string(size);
    if (::geteuid() != 0 || ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return false;
    }
    mounts.push_back(where);
    return true;
  }
  fs::path root;
  std::unique_ptr<PosixDisk> real;
  std::vector<fs::path> mounts;
};

// The disks a case runs on.
enum class Disks { kReal, kFake };
constexpr Disks kBothDisks[] = {Disks::kReal, Disks::kFake};
const char* name_of(Disks on) { return on == Disks::kReal ? "real disk" : "fake disk"; }
std::unique_ptr<World> new_world(Disks on, FakeClock& clock) {
  if (on == Disks::kReal) return std::make_unique<RealWorld>();
  return std::make_unique<FakeWorld>(clock);
}

constexpr const char* kNetmail = "F:\\FIDO\\NETMAIL";
constexpr const char* kSema = "F:\\FIDO\\SEMA";
constexpr const char* kLog = "F:\\FIDO\\MAILPAL.LOG";

class Faults : public ::testing::Test {
 public:
  Faults() {
    clock.set_local(1994, 8, 7, 10, 0, 0);
    config = testing::always_open_config('F');  // kNetmail, kLog and kSema
  }

  // A world with the configuration, the netmail folder (unless told otherwise), the previous
  // run's timestamp and the semaphore folder.
  void make(std::unique_ptr<World> w, bool with_netmail = true, bool with_sema = true) {
    clock = FakeClock();
    clock.set_local(1994, 8, 7, 10, 0, 0);
    world = std::move(w);
    auto bytes = encode_config(config);
    world->put("F:\\MAILPAL.CFG",
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
               at(8, 0));
    if (with_sema) world->put(std::string(kSema) + "\\KEEP.ME", "", at(8, 0));
    if (with_netmail) world->put(std::string(kNetmail) + "\\MAILPAL.TIM", "", at(9, 0));
  }
  void make(Disks on, bool with_netmail = true, bool with_sema = true) {
    if (on == Disks::kReal) {
      make_real(with_netmail, with_sema);
    } else {
      make_fake(with_netmail, with_sema);
    }
  }
  void make_fake(bool with_netmail = true, bool with_sema = true) {
    auto w = std::make_unique<FakeWorld>(clock);
    fake = &w->fake;
    real = nullptr;
    make(std::move(w), with_netmail, with_sema);
  }
  void make_real(bool with_netmail = true, bool with_sema = true) {
    auto w = std::make_unique<RealWorld>();
    real = w.get();
    fake = nullptr;
    make(std::move(w), with_netmail, with_sema);
  }

  // Forgets what the test's previous pass stored, ran and printed.
  void start_pass() {
    stored.clear();
    state = ForwarderState{};
    console = FakeConsole{};
  }

  void store(int n, const std::string& bytes) {
    world->put(std::string(kNetmail) + "\\" + std::to_string(n) + ".MSG", bytes, at(9, 30));
    stored[n] = bytes;
  }

  int run(std::vector<std::string> extra = {}, Disk* through = nullptr) {
    std::vector<std::string> args = {"/Q", "/C:F:\\MAILPAL.CFG"};
    args.insert(args.end(), extra.begin(), extra.end());
    Services services{through ? *through : world->disk(), clock, console, world->env};
    return run_mailpal(args, state, services);
  }

  std::optional<FileTime> timestamp() {
    auto t = world->disk().mtime(std::string(kNetmail) + "\\MAILPAL.TIM");
    if (!t.ok()) return std::nullopt;
    return *t;
  }

  // What every end of a run must leave: the stored messages as they were, no temporary copy,
  // no semaphore of ours.
  void expect_nothing_of_ours_left() {
    for (const auto& [n, bytes] : stored) {
      EXPECT_EQ(world->get(std::string(kNetmail) + "\\" + std::to_string(n) + ".MSG"), bytes)
          << "stored message " << n << " changed on the " << world->kind();
    }
    for (const auto& name : world->names(kNetmail)) {
      // The folder's journal, record of forwarded messages and MSGID serials stay.
      if (testing::BinaryWorld::is_kept_state(name)) continue;
      EXPECT_NE(name[0], '.') << "temporary file " << name << " left on the " << world->kind();
    }
    for (const char* sem : {"\\FDNOSCAN.NOW", "\\MAILPAL.BSY"}) {
      EXPECT_FALSE(world->disk().exists(std::string(kSema) + sem))
          << sem << " left on the " << world->kind();
    }
  }
  // The copies present: names of the netmail folder that give a number above those stored.
  std::vector<std::string> copies() {
    std::vector<std::string> out;
    for (const auto& name : world->names(kNetmail)) {
      int n = std::atoi(name.c_str());
      if (n > 0 && !stored.count(n)) out.push_back(name);
    }
    return out;
  }
  std::string log() { return world->get(kLog).value_or(""); }
  std::string new_timestamp_host_path() const { return world->new_timestamp_host_path(); }

  FakeClock clock;
  FakeConsole console;
  ForwarderState state;
  ConfigRecord config;
  std::unique_ptr<World> world;
  FakeDisk* fake = nullptr;
  RealWorld* real = nullptr;
  std::map<int, std::string> stored;
};

// A copy that cannot be written whole: the temporary file is removed, the reason is on
// standard error, the run ends with 1, the timestamp is not renewed (the next run retries) and
// no log line tells of the forward.
void expect_failed_copy(Faults& t, const std::string& reason) {
  EXPECT_EQ(t.console.err_text, "\n\xFE CAN'T WRITE THE COPY: " + reason + "\n");
  EXPECT_EQ(t.timestamp(), at(9, 0)) << "timestamp renewed after an incomplete pass";
  EXPECT_EQ(t.log().find("forwarded"), std::string::npos) << t.log();
  EXPECT_FALSE(t.world->disk().exists(std::string(kSema) + "\\FDRESCAN.NOW"));
  t.expect_nothing_of_ours_left();
}

TEST_F(Faults, DiskFillsUpWhileACopyIsWrittenOnARealDisk) {
  make_real();
  if (!real->mount_tmpfs(kNetmail, 64 * 1024)) {
    GTEST_SKIP() << "cannot mount a 64k tmpfs here (needs root, as in CI): disk-full case skipped";
  }
  world->put(std::string(kNetmail) + "\\MAILPAL.TIM", "", at(9, 0));
  // The first copy fits, the second (40 kB more on a 64 kB disk) does not.
  store(1, stored_message("Sysop", "A short one\r"));
  store(2, stored_message("Sysop", long_body(40 * 1024)));
  EXPECT_EQ(run(), 1);
  expect_failed_copy(*this, std::strerror(ENOSPC));
  // The long message has no copy. The short one has a whole copy when the folder's order (a
  // tmpfs lists the newest entry first) brought it up first; the next run, looking at both
  // again since the timestamp stayed, forwards what is missing.
  auto made = copies();
  ASSERT_LE(made.size(), 1u);
  for (const auto& name : made) {
    auto copy = world->get(std::string(kNetmail) + "\\" + name);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->ends_with("A short one\r" + std::string(1, '\0'))) << name;
  }
}

TEST_F(Faults, DiskFillsUpOnTheFakeDisk) {
  struct Case {
    const char* name;
    bool at_close;  // a disk that allocates late reports the full disk only at close
  };
  for (const Case& c : {Case{"at the write", false}, Case{"at the close", true}}) {
    SCOPED_TRACE(c.name);
    start_pass();
    make_fake();
    store(1, stored_message("Sysop", long_body(20000)));
    fake->set_write_budget(5000, c.at_close);
    EXPECT_EQ(run(), 1);
    fake->clear_write_budget();
    expect_failed_copy(*this, std::strerror(ENOSPC));
    EXPECT_TRUE(copies().empty());
  }
}

TEST_F(Faults, ReadOnlyNetmailFolder) {
  for (Disks on : kBothDisks) {
    SCOPED_TRACE(name_of(on));
    start_pass();
    make(on);
    // Where the folder cannot have a disk of its own (not root), its mode bits hold an
    // ordinary user off.
    world->small_disk(kNetmail, 1 << 20);
    world->put(std::string(kNetmail) + "\\MAILPAL.TIM", "", at(9, 0));
    store(1, stored_message("Sysop", "Hello\r"));
    const std::string reason = std::strerror(world->make_read_only(kNetmail));
    // The journal cannot be created there, which ends the run before anything is written.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(console.err_text,
              "\xFE CAN'T OPEN THE JOURNAL " +
                  world->disk().host_name(std::string(kNetmail) + "\\.MAILPAL.JNL") + ": " +
                  reason + "\n");
    EXPECT_EQ(timestamp(), at(9, 0));
    EXPECT_EQ(log().find("forwarded"), std::string::npos) << log();
    expect_nothing_of_ours_left();
    EXPECT_TRUE(copies().empty());
  }
}

// Missing folders: the netmail folder's search finds nothing and its timestamp cannot be
// written, which ends the run with that error; the semaphores cannot be created (not
// reported); a log that cannot be created disables logging with its two messages. None of
// them creates a folder.
TEST_F(Faults, MissingFolders) {
  struct Case {
    const char* name;
    bool netmail, sema, log_folder;
    int code;
    const char* err;  // "TIM" stands for the timestamp's error with its host path
    bool copied;
  };
  const Case cases[] = {
      {"no netmail folder", false, true, true, 1, "TIM", false},
      {"no semaphore folder", true, false, true, 0, "", true},
      {"no log folder", true, true, false, 0,
       "\xFE Error can't access logfile!\n\xFE Logging will be disabled\n", true},
  };
  for (Disks on : kBothDisks) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " (" + name_of(on) + ")");
      start_pass();
      if (!c.log_folder) set_field_text(config.logging_file, "F:\\NOLOG\\MAILPAL.LOG");
      make(on, c.netmail, c.sema);
      set_field_text(config.logging_file, kLog);
      if (c.netmail) store(1, stored_message("Sysop", "Hello\r"));
      EXPECT_EQ(run(), c.code);
      if (std::string(c.err) == "TIM") {
        EXPECT_EQ(console.err_text, "\n\xFE CAN'T WRITE THE TIMESTAMP: " +
                                        new_timestamp_host_path() + ": " +
                                        std::strerror(ENOENT) + "\n");
      } else {
        EXPECT_EQ(console.err_text, c.err);
      }
      EXPECT_EQ(copies().size(), c.copied ? 1u : 0u);
      if (c.netmail) {
        EXPECT_EQ(timestamp(), at(10, 0)) << "a complete pass renews the timestamp to its mark";
      } else {
        EXPECT_FALSE(world->disk().exists(kNetmail)) << "netmail folder created";
      }
      if (!c.sema) {
        EXPECT_FALSE(world->disk().exists(kSema)) << "semaphore folder created";
      }
      if (!c.log_folder) {
        EXPECT_FALSE(world->disk().exists("F:\\NOLOG")) << "log folder created";
      }
      expect_nothing_of_ours_left();
    }
  }
}

// A run timestamp that can be neither written nor given its time would leave every later run
// looking at no message at all, without a word: the run ends with the reason and exit code 1,
// inside the window after its whole clean-up (semaphores removed, the rescan still requested
// for the copies written), outside it before anything else. A read-only MAILPAL.TIM that takes
// its new time is not a failure.
TEST_F(Faults, TimestampThatCannotBeWritten) {
  struct Case {
    const char* name;
    bool inside_window;
    bool with_netmail;
    std::function<void(Faults&)> fault;
    int reason;  // errno of the message, 0 for a run that succeeds
  };
  auto read_only_timestamp = [](Faults& t) {
    t.world->make_read_only(std::string(kNetmail) + "\\MAILPAL.TIM");
  };
  const Case cases[] = {
      {"netmail folder missing, inside the window", true, false, nullptr, ENOENT},
      {"netmail folder missing, outside the window", false, false, nullptr, ENOENT},
      {"read-only timestamp, inside the window", true, true, read_only_timestamp, 0},
      {"read-only timestamp, outside the window", false, true, read_only_timestamp, 0},
  };
  const ConfigRecord base = config;
  for (Disks on : kBothDisks) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " (" + name_of(on) + ")");
      start_pass();
      config = base;
      if (!c.inside_window) set_field_text(config.active_days, "-------");
      make(on, c.with_netmail);
      if (c.fault) c.fault(*this);
      EXPECT_EQ(run(), c.reason == 0 ? 0 : 1);
      if (c.reason == 0) {
        EXPECT_EQ(console.err_text, "");
        EXPECT_EQ(timestamp(), at(10, 0)) << "the read-only timestamp took the new time";
      } else {
        EXPECT_EQ(console.err_text, "\n\xFE CAN'T WRITE THE TIMESTAMP: " +
                                        new_timestamp_host_path() + ": " +
                                        std::strerror(c.reason) + "\n");
      }
      EXPECT_EQ(world->disk().exists(kLog), c.inside_window) << "log opened outside the window";
      expect_nothing_of_ours_left();
    }
  }
}

// An empty netmail or semaphore path names the host's root folder: the run refuses the
// configuration before it creates anything, inside the window or outside it, and says which
// field is empty. Nothing appears in the world, nor in the root folder of the real disk.
TEST_F(Faults, EmptyFolderPathsAreRefused) {
  struct Case {
    const char* name;
    bool netmail_empty;
    bool inside_window;
  };
  const Case cases[] = {
      {"netmail path, inside the window", true, true},
      {"netmail path, outside the window", true, false},
      {"semaphore path, inside the window", false, true},
      {"semaphore path, outside the window", false, false},
  };
  const char* kRootNames[] = {"/fdnoscan.now", "/mailpal.bsy", "/mailpal.tim", "/MAILPAL.TIM"};
  const ConfigRecord base = config;
  for (Disks on : kBothDisks) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " (" + name_of(on) + ")");
      start_pass();
      config = base;
      set_field_text(c.netmail_empty ? config.netmail_path : config.semaphore_path, "");
      if (!c.inside_window) set_field_text(config.active_days, "-------");
      std::vector<bool> root_before;
      for (const char* n : kRootNames) root_before.push_back(fs::exists(n));
      make(on);
      store(1, stored_message("Sysop", "Hello\r"));
      const auto netmail_before = world->names(kNetmail);
      const auto sema_before = world->names(kSema);
      EXPECT_EQ(run(), 1);
      EXPECT_EQ(console.err_text, std::string("\xFE The ") +
                                      (c.netmail_empty ? "netmail" : "semaphore") +
                                      " path of MAILPAL.CFG is empty\n\xFE Please run PALSETUP\n");
      EXPECT_EQ(world->names(kNetmail), netmail_before);
      EXPECT_EQ(world->names(kSema), sema_before);
      EXPECT_FALSE(world->disk().exists(kLog));
      EXPECT_EQ(timestamp(), at(9, 0));
      if (auto root = world->names_at_root()) {
        EXPECT_EQ(*root, std::vector<std::string>{"W"}) << "only the drive's folder";
      }
      for (size_t i = 0; i < std::size(kRootNames); ++i) {
        EXPECT_EQ(fs::exists(kRootNames[i]), root_before[i]) << kRootNames[i];
      }
    }
  }
}

// With copies written and a timestamp that fails, the run still asks the mailer to send them.
TEST_F(Faults, TimestampFailureAfterCopiesStillRequestsTheRescan) {
  make_fake();
  store(1, stored_message("Sysop", "Hello\r"));
  const std::string tim = std::string(kNetmail) + "\\MAILPAL.TIM";
  fake->set_read_only(tim);
  fake->inject(FakeDisk::Op::kSetMtime, EPERM, 1, tim);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(console.err_text, "\n\xFE CAN'T WRITE THE TIMESTAMP: /W/FIDO/NETMAIL/mailpal.tim: " +
                                  std::string(std::strerror(EACCES)) + "\n");
  EXPECT_EQ(copies().size(), 1u);
  EXPECT_NE(log().find("forwarded"), std::string::npos);
  EXPECT_TRUE(world->disk().exists(std::string(kSema) + "\\FDRESCAN.NOW"));
  expect_nothing_of_ours_left();
}

// A configuration path that names a folder is a file that cannot be found: the run ends
// before it touches anything, whether the folder is named by /C or found in the MAILPAL folder.
TEST_F(Faults, ConfigurationPathNamesAFolder) {
  for (Disks on : kBothDisks) {
    SCOPED_TRACE(name_of(on));
    state = ForwarderState{};
    console = FakeConsole{};
    make(on);
    world->put("F:\\BBS\\MAILPAL.CFG\\INSIDE", "", at(8, 0));
    world->env.set("MAILPAL", "F:\\BBS");
    Services services{world->disk(), clock, console, world->env};
    EXPECT_EQ(run_mailpal({"/Q", "/C:F:\\FIDO"}, state, services), 1);
    EXPECT_EQ(console.err_text, "\xFE Can't find F:\\FIDO\n");
    console = FakeConsole{};
    state = ForwarderState{};
    // MAILPAL.CFG is not in the current folder; in F:\BBS it is a folder.
    EXPECT_EQ(run_mailpal({"/Q", "/C:MAILPAL.CFG"}, state, services), 1);
    EXPECT_EQ(console.err_text, "\xFE Can't find MAILPAL.CFG\n");
    EXPECT_FALSE(world->disk().exists(kLog));
    expect_nothing_of_ours_left();
  }
}

// palsetup whose configuration name is taken by a folder: it edits a new configuration, and the
// save fails with its window and exit code 1, leaving the folder as it was.
TEST_F(Faults, SetupConfigurationNameIsAFolder) {
  for (Disks on : kBothDisks) {
    SCOPED_TRACE(name_of(on));
    std::unique_ptr<World> w = new_world(on, clock);
    w->put("F:\\BBS\\MAILPAL.CFG\\INSIDE", "kept", at(8, 0));
    testing::World session;
    // The session works in F:\BBS: its config_file_name is a bare name in the current folder.
    w->enter("F:\\BBS");
    SetupServices services{session.toolkit, session.clock, w->disk(), session.environment,
                           session.stop_requests};
    // Up twice to Quit & Save, Enter, Enter on the preset Y.
    session.keys.keys({key::kUp, key::kUp, key::kEnter, key::kEnter});
    int code = run_palsetup({}, session.state, services);
    w->leave();
    EXPECT_EQ(code, 1);
    EXPECT_NE(session.state.save_failure, "");
    EXPECT_EQ(w->get("F:\\BBS\\MAILPAL.CFG\\INSIDE"), "kept");
    for (const auto& name : w->names("F:\\BBS")) {
      EXPECT_EQ(ascii_upper(name), "MAILPAL.CFG") << "left behind: " << name;
    }
  }
}

// palsetup saving onto a disk that is full: the save fails with its window and exit code 1,
// the configuration file keeps its old bytes and no temporary file is left.
TEST_F(Faults, SetupSavesOntoAFullDisk) {
  for (Disks on : kBothDisks) {
    SCOPED_TRACE(on == Disks::kReal ? "real disk (64k tmpfs)" : "fake disk");
    std::unique_ptr<World> w = new_world(on, clock);
    if (!w->small_disk("F:\\BBS", 64 * 1024)) {
      std::printf("[ skipped  ] the real full disk needs a tmpfs (root, as in CI)\n");
      continue;
    }
    ConfigRecord old = config;
    set_field_text(old.deputy_name, "Old Deputy");
    auto bytes = encode_config(old);
    const std::string original(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    w->put("F:\\BBS\\MAILPAL.CFG", original, at(8, 0));
    w->fill_up("F:\\BBS");
    w->enter("F:\\BBS");
    testing::World session;
    SetupServices services{session.toolkit, session.clock, w->disk(), session.environment,
                           session.stop_requests};
    session.keys.keys({key::kUp, key::kUp, key::kEnter, key::kEnter});
    int code = run_palsetup({}, session.state, services);
    w->leave();
    w->unfill();
    EXPECT_EQ(code, 1);
    EXPECT_NE(session.state.save_failure.find(std::strerror(ENOSPC)), std::string::npos)
        << session.state.save_failure;
    EXPECT_EQ(w->get("F:\\BBS\\MAILPAL.CFG"), original);
    for (const auto& name : w->names("F:\\BBS")) {
      const std::string upper = ascii_upper(name);
      EXPECT_TRUE(upper == "MAILPAL.CFG" || upper == "FILLER") << "left behind: " << name;
    }
  }
}

// A message that another program deletes or cuts between our folder search and our opening of
// it. Deleted: the reader's fatal error, exit code 1, nothing of ours left, the timestamp kept
// so the next run looks again. Cut: the cut gave the file a new time, at or after this run's
// mark, so this run leaves it and the next run copies it as it now stands, whole (missing
// header bytes read as zero, the unended last line with its CR): nothing is missed.
TEST_F(Faults, MessageVanishesOrShrinksBeforeItIsOpened) {
  struct Case {
    const char* name;
    std::optional<size_t> shrink;  // nothing: the file vanishes
    int code;
    const char* err;
    std::string next_copy_ends;  // the end of the copy the next run writes; empty for none
  };
  const std::string text = "First line\rSecond line\r";
  const Case cases[] = {
      // Gone, it is no message: passed over with a word and exit code 1, the timestamp renewed.
      {"vanishes", std::nullopt, 1,
       "\n\xFE CAN'T OPEN THE NETMAIL /W/FIDO/NETMAIL/1.msg: No such file or directory\n", ""},
      {"cut inside the header", 60, 0, "", std::string("\r\r\r") + '\0'},
      {"cut inside the text", 190 + 8, 0, "", std::string("\r\rFirst li\r") + '\0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_pass();
    make_fake();
    store(1, stored_message("Sysop", text));
    if (c.shrink) {
      fake->shrink_at_next_open("/W/FIDO/NETMAIL/1.MSG", *c.shrink);
      stored[1] = stored[1].substr(0, *c.shrink);
    } else {
      fake->vanish_at_next_open("/W/FIDO/NETMAIL/1.MSG");
      stored.erase(1);
    }
    EXPECT_EQ(run(), c.code);
    EXPECT_EQ(console.err_text, c.err);
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(timestamp(), at(10, 0));
    expect_nothing_of_ours_left();

    // The next run, an hour later.
    clock.set_local(1994, 8, 7, 11, 0, 0);
    state = ForwarderState{};
    console = FakeConsole{};
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(copies().size(), c.next_copy_ends.empty() ? 0u : 1u);
    if (!c.next_copy_ends.empty()) {
      auto copy = world->get(std::string(kNetmail) + "\\2.MSG");
      ASSERT_TRUE(copy);
      EXPECT_TRUE(copy->ends_with(c.next_copy_ends)) << *copy;
    }
    expect_nothing_of_ours_left();
  }
}

// A disk on which a tosser is still writing one message while we read it: when our reading of
// that message first reaches the end of its file, the tosser writes the rest of it, and the
// file gets the time of that write.
class TosserStillWriting : public ForwardingDisk {
 public:
  TosserStillWriting(Disk& disk, std::function<void()> write_the_rest)
      : ForwardingDisk(disk), write_the_rest_(std::move(write_the_rest)) {}

  Result<std::unique_ptr<File>> open(std::string_view path, OpenMode mode) override {
    auto f = ForwardingDisk::open(path, mode);
    if (!f.ok() || !is_reading(mode) || done_ ||
        !ascii_upper(std::string(path)).ends_with("\\1.MSG")) {
      return f;
    }
    done_ = true;
    return std::unique_ptr<File>(std::make_unique<Growing>(std::move(*f), write_the_rest_));
  }

 private:
  class Growing : public ForwardingFile {
   public:
    Growing(std::unique_ptr<File> f, std::function<void()> at_end)
        : ForwardingFile(std::move(f)), at_end_(std::move(at_end)) {}
    Result<size_t> read(char* buf, size_t n) override {
      auto r = ForwardingFile::read(buf, n);
      if (r.ok() && *r == 0 && at_end_) std::exchange(at_end_, nullptr)();
      return r;
    }

   private:
    std::function<void()> at_end_;
  };
  std::function<void()> write_the_rest_;
  bool done_ = false;
};

// A message the tosser had begun before our mark and goes on writing while we copy it: the
// copy would hold only its first part, and the next run, seeing the message changed after the
// mark, would forward it again. The run leaves a message that changed while it was read to the
// next run, which copies it once, whole.
TEST_F(Faults, MessageStillBeingWrittenWhileItIsCopied) {
  for (Disks on : kBothDisks) {
    SCOPED_TRACE(name_of(on));
    start_pass();
    make(on);
    const std::string whole = stored_message("Sysop", "First part\rSecond part\r");
    const std::string begun = whole.substr(0, 190 + 11);  // the header and "First part\r"
    store(1, begun);
    const std::string path = std::string(kNetmail) + "\\1.MSG";
    TosserStillWriting tosser(world->disk(), [&] {
      // The rest arrives now, after this run's mark.
      world->append_behind(path, whole.substr(begun.size()));
      world->disk().set_mtime(path, clock.now());
    });
    EXPECT_EQ(run({}, &tosser), 0);
    EXPECT_EQ(console.err_text, "");
    EXPECT_TRUE(copies().empty()) << "copied while still being written";
    EXPECT_EQ(log().find("forwarded"), std::string::npos);
    stored[1] = whole;
    expect_nothing_of_ours_left();

    clock.set_local(1994, 8, 7, 11, 0, 0);
    state = ForwarderState{};
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(copies(), std::vector<std::string>{"2.msg"});
    EXPECT_TRUE(world->get(std::string(kNetmail) + "\\2.MSG")
                    ->ends_with("\r\rFirst part\rSecond part\r" + std::string(1, '\0')));
    expect_nothing_of_ours_left();
  }
}

// The mailer's scan semaphore present throughout: 100 waits on the fake clock, then the give-up
// with exit code 1, our semaphores removed, the mailer's left alone, nothing scanned.
TEST_F(Faults, MailerScanSemaphorePresentThroughout) {
  make_fake();
  store(1, stored_message("Sysop", "Hello\r"));
  world->put(std::string(kSema) + "\\FDSCAN.001", "", at(9, 50));
  EXPECT_EQ(run({"/D"}), 1);
  EXPECT_EQ(console.err_text, "");
  EXPECT_EQ(clock.sleeps(), 100 * 181);
  EXPECT_TRUE(copies().empty());
  EXPECT_TRUE(world->disk().exists(std::string(kSema) + "\\FDSCAN.001"));
  EXPECT_EQ(timestamp(), at(9, 0));
  expect_nothing_of_ours_left();
}

}  // namespace
}  // namespace mailpal
