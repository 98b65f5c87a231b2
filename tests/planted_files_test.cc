// Files another user plants where the programs write and read, on the real disk, where the
// kernel decides what a name opens: symbolic links at the names that are written (palsetup's
// temporary file), so a run as root would write, empty or create the file they point to.
// Nothing is ever written through a link, and a link is never replaced by writing into it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/config_record.h"
#include "platform/real_disk.h"
#include "setup/frame.h"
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
  RealDisk disk() const {
    return RealDisk(Environment(std::map<std::string, std::string>{{"MAILPAL_DRIVE_F", dir_}}));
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
  ConfigRecord r;
  r.version_major = 3;
  r.version_minor = 40;
  set_field_text(r.deputy_name, "Jane Doe");
  return r;
}

std::string bytes_of(const ConfigRecord& r) {
  const auto b = encode_config(r);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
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
    if (c.old_file) spit(dir() / "MAILPAL.CFG", "old");
    for (const auto& l : c.links) fs::create_symlink(victim(), dir() / l);
    for (const auto& l : c.dangling) fs::create_symlink(missing(), dir() / l);
    uint32_t draw = 0;
    RealDisk d = disk();
    Status s = save_config(d, "F:\\MAILPAL.CFG", deputy_record(), [&] { return ++draw; });
    ASSERT_TRUE(s.ok()) << s.error().reason;
    expect_outside_untouched();
    const fs::path cfg = c.old_file ? dir() / "MAILPAL.CFG" : dir() / "mailpal.cfg";
    EXPECT_FALSE(is_link(cfg));
    EXPECT_EQ(slurp(cfg), bytes_of(deputy_record()));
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

}  // namespace
}  // namespace mailpal::testing
