// Whole setup sessions through the frame: start-up, loading and the version rule, the main
// menu, Quit & Save with its answer, Quit & Abort, the save and its failures, the exit screen().
#include "setup/frame.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "setup/test_session.h"

namespace mailpal::testing {
namespace {

using Kind = FakeDisk::Event::Kind;

// Main menu: window at row 6, column 4, framed; items at column 2.
constexpr int kMenuRow = 7;
constexpr int kMenuCol = 7;

class FrameTest : public SetupSession {
 protected:
  uint8_t menu_attr(int item) { return screen().at(kMenuRow + item, kMenuCol).attr; }
  bool shows(const std::string& text) { return screen().find(text).first >= 0; }
};

TEST_F(FrameTest, NewConfigurationSavedUntouchedIsZerosButTheVersion) {
  save();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(saved(), new_config_bytes());
  // Written beside the file first, then put in its place whole.
  EXPECT_EQ(disk().events_of(Kind::kRenamed).size(), 1u);
  ASSERT_EQ(disk().list("/").size(), 1u);
  EXPECT_EQ(ascii_upper(disk().list("/")[0]), "MAILPAL.CFG");
}

TEST_F(FrameTest, StartUpScreenAndExitScreen) {
  keys().look([&] {
    // Shaded background, the bottom line in 0x09, the banner and its title.
    EXPECT_EQ(screen().at(23, 79).ch, 0xB1);
    EXPECT_EQ(screen().at(23, 79).attr, 0x07);
    EXPECT_EQ(screen().text(24, 0, 80), std::string(80, '\xC4'));
    EXPECT_TRUE(screen().all_attr(24, 0, 80, 0x09));
    EXPECT_EQ(screen().at(0, 0).ch, 218);
    EXPECT_EQ(screen().at(0, 79).ch, 191);
    EXPECT_EQ(screen().text(1, 11, 25),
              "    \xFEMAIL-PAL\xFE"
              "3.40\xFESETUP\xFE");
    EXPECT_EQ(screen().at(1, 11).attr, 0x71);
    // The main menu with its first entry highlighted and the CURRENT INFO window.
    EXPECT_EQ(screen().text(kMenuRow, kMenuCol, 17), " System Paths    ");
    EXPECT_EQ(screen().text(kMenuRow + 10, kMenuCol, 17), " Quit & Abort    ");
    EXPECT_EQ(menu_attr(0), 0x71);
    EXPECT_EQ(menu_attr(1), 0x07);
    EXPECT_TRUE(shows(" MAIN SETUP "));
    EXPECT_EQ(screen().text(7, 38, 18), "Active Weekdays : ");
    EXPECT_EQ(screen().text(9, 38, 32), "Active Config File : MAILPAL.CFG");
    EXPECT_EQ(screen().at(9, 59).attr, 0x0E);
    EXPECT_FALSE(shows(" CONFIGURATION FILE "));
  });
  abort();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(screen().trimmed(0), "Exit PALSETUP");
  EXPECT_TRUE(screen().all_attr(0, 0, 13, 0x0E));
  EXPECT_TRUE(screen().all_attr(0, 13, 67, 0x07));
  for (int row = 1; row < kScreenRows; ++row) {
    EXPECT_EQ(screen().trimmed(row), "") << row;
    EXPECT_TRUE(screen().all_attr(row, 0, 80, 0x07)) << row;
  }
  EXPECT_EQ(saved(), "<no file>");
}

// A loaded file comes back as loaded, apart from what the setup program always sets.
struct LoadCase {
  const char* name;
  std::function<void(std::string&)> file;      // changes to a current, all-zero file
  std::function<void(std::string&)> expected;  // changes to the same for the saved file
};

const LoadCase kLoadCases[] = {
    {"3.30 relabelled 3.40", [](std::string& b) { b[14] = 30; }, [](std::string&) {}},
    {"reserved bytes kept",
     [](std::string& b) {
       for (int i = 0; i < 12; ++i) b[i] = static_cast<char>(0xA0 + i);
       for (int i = 1048; i < 1136; ++i) b[i] = static_cast<char>(i);
     },
     [](std::string& b) {
       for (int i = 0; i < 12; ++i) b[i] = static_cast<char>(0xA0 + i);
       for (int i = 1048; i < 1136; ++i) b[i] = static_cast<char>(i);
     }},
    {"offset 1033 cleared", [](std::string& b) { b.replace(1026, 8, "XXXXX--Q"); },
     [](std::string& b) { b.replace(1026, 8, std::string("XXXXX--\0", 8)); }},
    {"flag bits outside the six dropped",
     [](std::string& b) {
       b[1046] = static_cast<char>(0x93);  // Kill 0x80, 0x10, Crash 0x02, Private 0x01
       b[1047] = 0x06;                     // Direct 0x400, Hold 0x200
     },
     [](std::string& b) {
       b[1046] = static_cast<char>(0x83);
       b[1047] = 0x06;
     }},
    {"longer file cut to 1136", [](std::string& b) { b += std::string(64, 'Z'); },
     [](std::string&) {}},
    {"text fields kept byte for byte",
     [](std::string& b) {
       b.replace(16, 12, std::string("C:\\FD\\MAIL\0Q", 12));
       b.replace(226, 5, "sysop");
       b.replace(1034, 12, std::string("08:00-17:30\0", 12));
     },
     [](std::string& b) {
       b.replace(16, 12, std::string("C:\\FD\\MAIL\0Q", 12));
       b.replace(226, 5, "sysop");
       b.replace(1034, 12, std::string("08:00-17:30\0", 12));
     }},
};

TEST_F(FrameTest, UntouchedLoadedFileSavedBack) {
  for (const LoadCase& c : kLoadCases) {
    SCOPED_TRACE(c.name);
    reset();
    std::string file = new_config_bytes();
    c.file(file);
    put_config(file);
    save();
    EXPECT_EQ(run(), 0);
    std::string expected = new_config_bytes();
    c.expected(expected);
    EXPECT_EQ(saved(), expected);
  }
}

struct AnswerCase {
  std::vector<uint16_t> keys;
  bool saves;
};

const AnswerCase kAnswerCases[] = {
    {{key::kEnter}, true},
    {{key::chr('y'), key::kEnter}, true},
    {{key::chr('Y'), key::kEsc}, true},
    {{key::kEsc}, true},
    {{key::kTab}, true},
    {{key::chr('N'), key::kEnter}, false},
    {{key::chr('n'), key::kUp}, false},
    {{key::chr('x'), key::kEnter}, false},
};

TEST_F(FrameTest, QuitAndSaveAnswer) {
  ConfigRecord old = current_record();
  set_field_text(old.deputy_name, "Old Name");
  for (const AnswerCase& c : kAnswerCases) {
    SCOPED_TRACE(::testing::Message() << "first key " << std::hex << c.keys[0]);
    reset();
    put_config(old);
    // Change the name so that a save shows in the file.
    menu(kName);
    keys().type("New");
    keys().key(key::kEnter);
    menu(kSave);
    keys().look([&] {
      EXPECT_EQ(screen().text(13, 28, 23), " Are you sure (Y/N) _ Y");
      EXPECT_EQ(screen().at(13, 50).attr, 0x70);
    });
    for (uint16_t k : c.keys) keys().key(k);
    keys().look([&] {
      EXPECT_EQ(screen().text(13, 33, 18),
                c.saves ? std::string("Setup is Saved !") + "  " : "Setup is Aborted !");
      EXPECT_EQ(screen().at(13, 33).attr, 0x70);
    });
    EXPECT_EQ(run(), 0);
    ConfigRecord expected = old;
    if (c.saves) set_field_text(expected.deputy_name, "New Name");
    EXPECT_EQ(saved(), record_bytes(expected));
  }
}

TEST_F(FrameTest, QuitAndAbortLeavesTheFileAsItWas) {
  std::string file = new_config_bytes();
  file[14] = 30;  // even a 3.30 file is not relabelled on disk
  put_config(file);
  menu(kName);
  keys().type("Changed");
  keys().key(key::kEnter);
  abort();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(saved(), file);
  EXPECT_TRUE(disk().events_of(Kind::kCreated).empty());
  EXPECT_TRUE(disk().events_of(Kind::kTruncated).empty());

  reset();  // and with no file at all, none is made
  menu(kDays);
  keys().key(key::kEsc);
  abort();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(disk().list("/").empty());
  EXPECT_TRUE(disk().events().empty());
}

struct VersionCase {
  const char* name;
  std::string file;
  std::string line;  // the window's second row: the file's size and version
};

// The window names what the file is and what it should be (the DOS program named an upgrade
// tool that does not exist here).
TEST_F(FrameTest, OtherVersionShowsTheErrorWindowAndWritesNothing) {
  std::string v320 = new_config_bytes();
  v320[14] = 20;
  std::string v200(kConfigRecordSize, '\0');
  v200[12] = 2;
  std::string text(100, 'x');  // 32393.21255 in the version words
  text.replace(12, 4, "\x89\x7E\x07\x53");
  std::string long320 = v320 + std::string(864, '\0');
  const VersionCase cases[] = {
      {"3.20", v320, "  1136 bytes, version 3.20"},
      {"2.00", v200, "  1136 bytes, version 2.0"},
      {"short file", std::string(10, '\0'), "  10 bytes, version 0.0"},
      {"empty file", "", "  0 bytes, version 0.0"},
      {"100 bytes of text", text, "  100 bytes, version 32393.21255"},
      {"longer file", long320, "  2000 bytes, version 3.20"},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    put_config(c.file);
    keys().look([&] {
      // Window at row 9, column 20: text at screen column 22.
      EXPECT_EQ(screen().text(10, 22, 29), "        FATAL ERROR OCCURED !");
      EXPECT_EQ(screen().at(10, 30).attr, 0x0E);
      EXPECT_EQ(screen().text(11, 22, 36), c.line + std::string(36 - c.line.size(), ' '));
      EXPECT_EQ(screen().text(12, 22, 36), "  Wanted: 1136 bytes, version 3.40  ");
      EXPECT_EQ(screen().at(12, 24).attr, 0x03);
      EXPECT_EQ(screen().at(11, 24).attr, 0x03);
      EXPECT_EQ(screen().text(9, 38, 20), " CONFIGURATION FILE ");
      EXPECT_EQ(screen().at(9, 38).attr, 0x1E);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(clock().sleeps(), 40);  // no key: the window stays its 40 ticks
    EXPECT_EQ(saved(), c.file);
    EXPECT_TRUE(disk().events().empty());
    EXPECT_EQ(screen().trimmed(0), "Exit PALSETUP");
    EXPECT_EQ(screen().trimmed(10), "");
  }
}

TEST_F(FrameTest, KeyCutsTheVersionErrorShort) {
  std::string file = new_config_bytes();
  file[14] = 41;
  put_config(file);
  keys().key(key::kEnter);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(clock().sleeps(), 0);
  EXPECT_EQ(saved(), file);
}

// A bare name is the file in the current folder; an argument with a folder edits the file in
// that folder. The name window and CURRENT INFO show the file's name only.
TEST_F(FrameTest, ArgumentNamesTheFileInTheCurrentFolderOrInItsOwn) {
  struct Case {
    std::vector<std::string> args;
    const char* existing;  // a file there before, in its own spelling, or nullptr
    const char* saved;     // where the save lands
  };
  const Case kCases[] = {
      {{"my.cfg", "ignored.cfg"}, nullptr, "/MY.CFG"},
      {{"c:\\bbs\\my.cfg"}, "/bbs/my.cfg", "/bbs/my.cfg"},
      {{"bbs/My.Cfg"}, nullptr, "/bbs/MY.CFG"},
      {{"/bbs/verylongname.config"}, nullptr, "/bbs/VERYLONG.CON"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    reset();
    disk().add_folder("/bbs");
    if (c.existing) put_config(new_config_bytes(), c.existing);
    const std::string shown = ascii_upper(c.saved).substr(std::string(c.saved).rfind('/') + 1);
    keys().look([&] {
      // Name window at row 8, column 15: label at column 17, name at column 46 in 0x0E.
      EXPECT_EQ(screen().text(10, 17, 29 + static_cast<int>(shown.size())),
                " Active Configuration File : " + shown);
      EXPECT_EQ(screen().at(10, 46).attr, 0x0E);
      EXPECT_EQ(screen().text(8, 38, 20), " CONFIGURATION FILE ");
    });
    keys().key(key::kDown);  // closes the name window and goes no further
    keys().look([&] {
      EXPECT_EQ(menu_attr(0), 0x71);
      EXPECT_EQ(screen().text(9, 38, 21 + static_cast<int>(shown.size())),
                "Active Config File : " + shown);
    });
    save();
    EXPECT_EQ(run(c.args), 0);
    EXPECT_EQ(saved(c.saved), new_config_bytes());
    // Nothing else was written: the one file, in the one folder.
    EXPECT_EQ(disk().list("/").size(), std::string(c.saved).rfind('/') == 0 ? 2u : 1u);
    EXPECT_EQ(disk().list("/bbs").size(), std::string(c.saved).rfind('/') == 0 ? 0u : 1u);
  }
}

TEST_F(FrameTest, NameWindowWaitsTwentyTicksWithoutAKey) {
  keys().pause(25);
  keys().look([&] { EXPECT_FALSE(screen().find(" CONFIGURATION FILE ").first >= 0); });
  abort();
  EXPECT_EQ(run({"other.cfg"}), 0);
  EXPECT_EQ(clock().sleeps(), 20 + 10);  // the name window, then the aborted message
}

TEST_F(FrameTest, WithoutArgumentTheFirstKeyReachesTheMenu) {
  keys().key(key::kDown);
  keys().look([&] { EXPECT_EQ(menu_attr(1), 0x71); });
  main_at = 1;
  abort();
  EXPECT_EQ(run(), 0);
}

TEST_F(FrameTest, EscInTheMainMenuOnlyMovesTheHighlightBack) {
  keys().keys({key::kDown, key::kDown, key::kDown});
  keys().look([&] { EXPECT_EQ(menu_attr(3), 0x71); });
  keys().key(key::kEsc);
  keys().look([&] {
    EXPECT_EQ(menu_attr(0), 0x71);
    EXPECT_EQ(menu_attr(3), 0x07);
  });
  keys().keys({key::kEsc, key::kEsc, key::kDown, key::kEsc});
  keys().look([&] { EXPECT_EQ(menu_attr(0), 0x71); });
  abort();
  EXPECT_EQ(run(), 0);
}

struct FaultCase {
  const char* name;
  std::function<void(FakeDisk&)> arm;
  std::string reason;
};

TEST_F(FrameTest, FailedSaveKeepsTheOldFileAndEndsWithExitCodeOne) {
  const std::string old = [] {
    std::string b = new_config_bytes();
    b.replace(136, 8, "Old Name");
    return b;
  }();
  const FaultCase cases[] = {
      {"disk full", [](FakeDisk& d) { d.set_write_budget(100); }, "No space left on device"},
      {"full at close", [](FakeDisk& d) { d.set_write_budget(100, true); },
       "No space left on device"},
      {"cannot create", [](FakeDisk& d) { d.inject(FakeDisk::Op::kCreate, EACCES); },
       "Permission denied"},
      {"rename fails", [](FakeDisk& d) { d.inject(FakeDisk::Op::kRename, EIO); },
       "Input/output error"},
      {"flush fails", [](FakeDisk& d) { d.inject(FakeDisk::Op::kSync, EIO); },
       "Input/output error"},
      {"read-only file", [](FakeDisk& d) { d.set_read_only("/MAILPAL.CFG"); }, "Permission denied"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    put_config(old);
    c.arm(disk());
    menu(kName);
    keys().type("New");
    keys().key(key::kEnter);
    save();
    keys().look([&] {
      EXPECT_GE(screen().find("SETUP IS NOT SAVED !").first, 0) << screen().dump();
      EXPECT_GE(screen().find(" Cannot write MAILPAL.CFG, left as it was:").first, 0);
      EXPECT_GE(screen().find(" " + c.reason).first, 0);
      EXPECT_EQ(screen().find("Setup is Saved !").first, -1);
    });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(saved(), old);
    ASSERT_EQ(disk().list("/").size(), 1u);
    EXPECT_EQ(ascii_upper(disk().list("/")[0]), "MAILPAL.CFG");
    EXPECT_EQ(state().save_failure, "Cannot write MAILPAL.CFG: " + c.reason);
    EXPECT_EQ(disk().open_files(), 0);
  }
}

}  // namespace
}  // namespace mailpal::testing
