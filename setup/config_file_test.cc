// Saving the configuration file: the temporary file's name, its flushes and permissions, names
// taken beforehand, and stop requests at every step of the save.
#include "setup/config_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "setup/test_session.h"

namespace mailpal::testing {
namespace {

using Kind = FakeDisk::Event::Kind;

class SaveTest : public SetupSession {};

// A stop request (SIGTERM, say) ends palsetup where it takes its course. One that comes at any
// step of the save waits until the temporary file has replaced the old one or is removed
// again: the program then leaves the configuration, old or new and whole, and nothing else.
TEST_F(SaveTest, AStopRequestDuringTheSaveLeavesNoTemporaryFile) {
  const std::string old = [] {
    std::string b = new_config_bytes();
    b.replace(136, 8, "Old Name");
    return b;
  }();
  struct Case {
    const char* name;
    std::function<void(FakeDisk&)> arm;
    bool saves;
  };
  const Case cases[] = {
      {"saved", nullptr, true},
      {"disk full", [](FakeDisk& d) { d.set_write_budget(100); }, false},
      {"rename fails", [](FakeDisk& d) { d.inject(FakeDisk::Op::kRename, EIO); }, false},
      {"flush fails", [](FakeDisk& d) { d.inject(FakeDisk::Op::kSync, EIO); }, false},
  };
  for (const Case& c : cases) {
    // The request comes right after the save's first step, its second, ... its last.
    for (size_t step = 0;; ++step) {
      SCOPED_TRACE(std::string(c.name) + ", the request after step " + std::to_string(step + 1));
      reset();
      put_config(old);
      if (c.arm) c.arm(disk());
      size_t steps = 0;
      disk().on_event([&](const FakeDisk::Event&) {
        if (steps++ == step) stop_requests().request();
      });
      std::vector<std::string> left;
      std::string config_left;
      stop_requests().on_course = [&] {
        left = disk().list("/");
        config_left = saved();
      };
      menu(kName);
      keys().type("New");
      keys().key(key::kEnter);
      save();
      EXPECT_EQ(run(), c.saves ? 0 : 1);
      if (steps <= step) break;  // the save has no step this far
      EXPECT_FALSE(stop_requests().held());
      ASSERT_EQ(stop_requests().courses_taken(), 1);
      ASSERT_EQ(left.size(), 1u);
      EXPECT_EQ(ascii_upper(left[0]), "MAILPAL.CFG");
      EXPECT_EQ(config_left, saved());
      EXPECT_EQ(saved() == old, !c.saves);
    }
  }
}

// What a power loss may cut: the new file reaches the disk before it takes the old one's
// place, and the rename with the folder after it. The saved file is as private as the old.
TEST_F(SaveTest, SaveFlushesBeforeAndAfterTheRenameAndKeepsThePermissions) {
  put_config(new_config_bytes());
  disk().set_permissions("/MAILPAL.CFG", 0600);
  save();
  EXPECT_EQ(run(), 0);
  const auto& events = disk().events();
  ASSERT_EQ(events.size(), 4u);
  const std::string temporary = events[0].path;
  EXPECT_EQ(events[0].kind, Kind::kCreated);
  EXPECT_TRUE(is_temporary_save_name(temporary.substr(1))) << temporary;
  EXPECT_EQ(events[1].kind, Kind::kSynced);
  EXPECT_EQ(events[1].path, temporary);
  EXPECT_EQ(events[2].kind, Kind::kRenamed);
  EXPECT_EQ(events[2].to, "/MAILPAL.CFG");
  EXPECT_EQ(events[3].kind, Kind::kFolderSynced);
  EXPECT_EQ(events[3].path, "/");
  EXPECT_EQ(disk().permissions("/MAILPAL.CFG"), 0600u);
  EXPECT_EQ(saved(), new_config_bytes());
}

// A save cut short by a power cut leaves its temporary file beside the configuration; the
// next save removes such leftovers of its own naming, and nothing else: a link of that name
// (and what it points to), a folder, names outside the pattern and files in other folders
// stay. Nothing is said about it, and a session that does not save removes nothing.
TEST_F(SaveTest, TheNextSaveRemovesTemporaryFilesAnEarlierSaveLeft) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool saves;
    std::vector<std::string> removed;  // the rest of the planted entries stay
  };
  const Case cases[] = {
      {"saved in the current folder", {}, true, {"/MP1A2B3C.$$$", "/mp00abcd.$$$"}},
      {"saved in its own folder", {"SUB\\MY.CFG"}, true, {"/SUB/MP000004.$$$"}},
      {"aborted", {}, false, {}},
  };
  const std::vector<std::string> regular = {"/MP1A2B3C.$$$", "/mp00abcd.$$$", "/SUB/MP000004.$$$",
                                            "/MP12345G.$$$", "/MP1234.$$$",   "/XP123456.$$$",
                                            "/MP123456.CFG", "/MP1234567.$$$"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    for (const std::string& f : regular) disk().add_file(f, "left");
    disk().add_file("/target", "precious");
    disk().add_link("/MP000002.$$$", "/target");
    disk().add_link("/MP000005.$$$", "/nowhere");
    disk().add_folder("/MP000003.$$$");
    disk().clear_events();
    if (!c.args.empty()) keys().key(key::kDown);  // closes the name window, goes no further
    if (c.saves) {
      save();
    } else {
      abort();
    }
    keys().look([&] {
      EXPECT_EQ(screen().find(".$$$").first, -1) << screen().dump();
      EXPECT_GE(screen().find(c.saves ? "Setup is Saved !" : "Setup is Aborted !").first, 0);
    });
    EXPECT_EQ(run(c.args), 0);
    for (const std::string& f : regular) {
      const bool removed = std::find(c.removed.begin(), c.removed.end(), f) != c.removed.end();
      EXPECT_EQ(disk().read_file(f).has_value(), !removed) << f;
    }
    EXPECT_EQ(disk().events_of(Kind::kRemoved).size(), c.removed.size());
    EXPECT_TRUE(disk().is_link("/MP000002.$$$"));
    EXPECT_TRUE(disk().is_link("/MP000005.$$$"));
    EXPECT_EQ(disk().read_file("/target"), "precious");
    EXPECT_FALSE(disk().read_file("/nowhere").has_value());
    EXPECT_TRUE(disk().is_folder("/MP000003.$$$"));
  }
}

TEST(TemporaryName, EightThreeNameOfTheDrawsLowBits) {
  EXPECT_EQ(temporary_save_name(0x123456), "MP123456.$$$");
  EXPECT_EQ(temporary_save_name(0xAB00000F), "MP00000F.$$$");
  struct Case {
    const char* name;
    bool ours;
  };
  const Case cases[] = {
      {"MP123456.$$$", true},  {"mpabcdef.$$$", true},  {"MP00000F.$$$", true},
      {"MAILPAL.$$$", false},  {"MP12345G.$$$", false}, {"MP1234567.$$$", false},
      {"MP123456.CFG", false}, {"XP123456.$$$", false}, {"MP12345.$$$", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_temporary_save_name(c.name), c.ours) << c.name;
}

// Names another user may have made beforehand are never written: a taken name makes the save
// draw again, and only the configuration changes.
TEST(SaveConfig, TakenTemporaryNamesAreDrawnAgain) {
  ConfigRecord record = version_340_record();
  set_field_text(record.deputy_name, "Jane Doe");
  const auto bytes = encode_config(record);
  const std::string expected(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  struct Case {
    const char* name;
    std::vector<uint32_t> draws;
    bool saved;
  };
  const Case cases[] = {
      {"first name taken", {1, 2}, true},
      {"taken twice", {1, 1, 2}, true},
      {"taken in another case", {0xABC, 2}, true},
      {"every draw taken", std::vector<uint32_t>(100, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisk disk;
    disk.add_file("/MAILPAL.CFG", "old");
    disk.add_file("/MP000001.$$$", "planted");
    disk.add_file("/mp000abc.$$$", "planted too");
    size_t next = 0;
    FakeStopRequestHold stop_requests;
    Status s =
        save_config(disk, stop_requests, "MAILPAL.CFG", record, [&] { return c.draws.at(next++); });
    EXPECT_EQ(next, c.draws.size());
    EXPECT_EQ(s.ok(), c.saved);
    if (!s.ok()) {
      EXPECT_TRUE(s.error().exists());
    }
    EXPECT_EQ(disk.read_file("/MAILPAL.CFG"), c.saved ? expected : "old");
    EXPECT_EQ(disk.read_file("/MP000001.$$$"), "planted");
    EXPECT_EQ(disk.read_file("/mp000abc.$$$"), "planted too");
    EXPECT_EQ(disk.list("/").size(), 3u);
    EXPECT_EQ(disk.open_files(), 0);
  }
}

}  // namespace
}  // namespace mailpal::testing
