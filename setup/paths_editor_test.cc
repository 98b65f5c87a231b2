// Sessions through the path, deputy name and deputy address editors, checked on the screen and
// in the saved file's bytes.
#include "setup/paths_editor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "setup/test_session.h"

namespace mailpal::testing {
namespace {

constexpr size_t kNetmailOffset = 16;
constexpr size_t kNameOffset = 136;
constexpr size_t kAddressOffset = 181;

class PathsTest : public SetupSession {};

struct PathCase {
  const char* name;
  int row;             // 0 netmail, 1 log file, 2 semaphore folder
  std::string loaded;  // the field's text in the loaded file
  std::string typed;
  uint16_t end_key;
  std::string stored;
};

const PathCase kPathCases[] = {
    {"trailing backslash dropped, upper case", 0, "", "c:\\bbs\\mail\\", key::kEnter,
     "C:\\BBS\\MAIL"},
    {"root keeps only the drive", 0, "", "C:\\", key::kEnter, "C:"},
    {"of two backslashes one stays", 0, "", "C:\\BBS\\\\", key::kEnter, "C:\\BBS\\"},
    {"blanks before the backslash go first", 2, "", "d:\\sem\\   ", key::kTab, "D:\\SEM"},
    {"blanked field stores empty", 0, "C:\\OLD", "      ", key::kEsc, ""},
    {"leading blanks stay", 2, "", "  /home/fido/sem", key::kDown, "  /HOME/FIDO/SEM"},
    {"log file keeps its TASK marker", 1, "", "c:\\log\\mail$task$.log", key::kShiftTab,
     "C:\\LOG\\MAIL$TASK$.LOG"},
    {"untouched forty characters cut to 39", 0, std::string(40, 'P'), "", key::kEnter,
     std::string(39, 'P')},
    {"non-ASCII bytes left alone", 0, "", "c:\\\x82t\x82", key::kUp, "C:\\\x82T\x82"},
};

TEST_F(PathsTest, EditedPathStoredInItsTidyForm) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.name);
    reset();
    ConfigRecord r = current_record();
    std::span<char> field(r.netmail_path.data() + 40 * c.row, 40);
    std::copy(c.loaded.begin(), c.loaded.end(), field.begin());
    put_config(r);
    menu(kPaths);
    int at = 0;
    choose(at, c.row);
    keys().type(c.typed);
    keys().key(c.end_key);
    escape(at);
    save();
    EXPECT_EQ(run(), 0);
    std::string file = saved();
    ASSERT_EQ(file.size(), kConfigRecordSize);
    EXPECT_EQ(file.substr(kNetmailOffset + 40 * c.row, 40), field_bytes(c.stored, 40));
  }
}

TEST_F(PathsTest, WindowsOfThePathsEditor) {
  menu(kPaths);
  keys().look([&] {
    // Info box at row 17, column 45 with the single-line border.
    EXPECT_EQ(screen().at(17, 45).ch, 218);
    EXPECT_EQ(screen().at(21, 74).ch, 217);
    EXPECT_EQ(screen().text(18, 47, 26), "1: *.MSG Netmail Directory");
    EXPECT_EQ(screen().text(19, 47, 25), "2: Full Logfile Pathname ");
    EXPECT_EQ(screen().text(20, 47, 23), "3: Semaphore Directory ");
    EXPECT_TRUE(screen().all_attr(18, 46, 28, 0x19));
    // The frame's title ends beside its top-right corner (column 72).
    EXPECT_EQ(screen().text(10, 54, 18), " SYSTEM PATHNAMES ");
    EXPECT_EQ(screen().at(10, 54).attr, 0x1E);
    // The borderless menu at row 11, column 11, its labels at column 13.
    EXPECT_EQ(screen().text(11, 13, 18), " Netmail Path     ");
    EXPECT_EQ(screen().at(11, 13).attr, 0x71);
    EXPECT_EQ(screen().text(13, 13, 18), " Semaphore Path   ");
    EXPECT_EQ(screen().at(13, 13).attr, 0x07);
    EXPECT_EQ(screen().text(11, 32, 39), std::string(39, ' '));
    EXPECT_EQ(screen().at(11, 32).attr, 0x03);
  });
  int at = 0;
  choose(at, 2);
  keys().look([&] {
    EXPECT_EQ(screen().text(13, 32, 39), std::string(39, '\xB0'));
    EXPECT_TRUE(screen().all_attr(13, 32, 39, 0x21));
  });
  keys().key(key::kF1);
  keys().look([&] {
    EXPECT_GE(screen().find("ENTER PATHNAME").first, 24);
    EXPECT_EQ(screen().at(24, screen().find("ENTER PATHNAME").second).attr, 0x70);
  });
  keys().key(key::kEnter);  // ends the help line only
  keys().type("x:\\sem");
  keys().key(key::kEnter);
  keys().look([&] {
    EXPECT_EQ(screen().text(13, 32, 10), "X:\\SEM    ");
    EXPECT_EQ(screen().at(13, 13).attr, 0x71);  // the highlight stays on the entry edited
  });
  escape(at);
  keys().look([&] {
    // Every window of the editor is gone: the background shows again.
    EXPECT_EQ(screen().at(18, 50).ch, 0xB1);
    EXPECT_EQ(screen().at(11, 32).ch, 0xB1);
    EXPECT_EQ(screen().at(7, 7).attr, 0x71);  // main menu on " System Paths    "
  });
  save();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(saved().substr(96, 40), field_bytes("X:\\SEM", 40));
}

TEST_F(PathsTest, LogRowShowsTheTaskNumberWhileTheFieldKeepsItsText) {
  environment().set("TASK", "2");
  ConfigRecord r = current_record();
  set_field_text(r.logging_file, "C:\\LOG\\MAIL$TASK$.LOG");
  put_config(r);
  menu(kPaths);
  keys().look([&] { EXPECT_EQ(screen().text(12, 32, 20), "C:\\LOG\\MAIL2.LOG    "); });
  int at = 0;
  choose(at, 1);
  keys().look([&] { EXPECT_EQ(screen().text(12, 32, 22), "C:\\LOG\\MAIL$TASK$.LOG\xB0"); });
  keys().key(key::kEnter);
  keys().look([&] { EXPECT_EQ(screen().text(12, 32, 20), "C:\\LOG\\MAIL2.LOG    "); });
  escape(at);
  save();
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(saved().substr(56, 40), field_bytes("C:\\LOG\\MAIL$TASK$.LOG", 40));
}

struct IdentityCase {
  const char* name;
  int row;  // main-menu row: the name or the address editor
  std::string loaded;
  std::string typed;
  uint16_t end_key;
  std::string stored;
};

const IdentityCase kIdentityCases[] = {
    {"name keeps case and leading blanks", 1, "", "  Deputy von Sysop   ", key::kEnter,
     "  Deputy von Sysop"},
    {"name untouched", 1, "Old Deputy", "", key::kEsc, "Old Deputy"},
    {"name blanked", 1, "Abc", "   ", key::kEnter, ""},
    {"name of 41 characters", 1, "", std::string(41, 'n'), key::kEnter, std::string(41, 'n')},
    {"name typed past the end keeps 41", 1, "", std::string(45, 'm'), key::kEnter,
     std::string(41, 'm')},
    {"name with a CP437 letter", 1, "", "Andr\x82", key::kTab, "Andr\x82"},
    {"address as typed", 2, "", "2:280/1234.5@fidonet", key::kEnter, "2:280/1234.5@fidonet"},
    {"address with leading blanks", 2, "", "  2:250/20 ", key::kTab, "  2:250/20"},
    {"address kept on Esc", 2, "1:1/1", "2:250/20", key::kEsc, "2:250/20"},
    {"address of 40 characters", 2, "", "32767:32767/32767.32767@abcdefghijklmnop", key::kEnter,
     "32767:32767/32767.32767@abcdefghijklmnop"},
};

TEST_F(PathsTest, DeputyNameAndAddressStoredAsTyped) {
  for (const IdentityCase& c : kIdentityCases) {
    SCOPED_TRACE(c.name);
    reset();
    ConfigRecord r = current_record();
    set_field_text(c.row == 1 ? std::span<char>(r.deputy_name) : r.deputy_address, c.loaded);
    put_config(r);
    menu(c.row);
    keys().type(c.typed);
    keys().key(c.end_key);
    save();
    EXPECT_EQ(run(), 0);
    size_t offset = c.row == 1 ? kNameOffset : kAddressOffset;
    EXPECT_EQ(saved().substr(offset, 45), field_bytes(c.stored, 45));
  }
}

TEST_F(PathsTest, WindowsOfTheNameAndAddressEditors) {
  menu(kName);
  keys().look([&] {
    EXPECT_EQ(screen().text(17, 42, 29), "To who are the netmail copies");
    EXPECT_EQ(screen().text(18, 42, 24), "       to be named to ? ");
    EXPECT_EQ(screen().at(16, 40).ch, 218);
    EXPECT_EQ(screen().text(10, 47, 14), " MAILPAL NAME ");
    EXPECT_EQ(screen().text(11, 12, 8), "Name : \xB0");
    EXPECT_TRUE(screen().all_attr(11, 19, 41, 0x21));
  });
  keys().key(key::kEnter);
  menu(kAddress);
  keys().look([&] {
    EXPECT_EQ(screen().text(17, 47, 26), "Address where to sent the ");
    EXPECT_EQ(screen().text(19, 47, 25), " full 3D or 4D address ! ");
    EXPECT_EQ(screen().text(10, 53, 18), " MAIL-PAL ADDRESS ");
    EXPECT_EQ(screen().text(11, 12, 18), "Netmail Address : ");
    EXPECT_TRUE(screen().all_attr(11, 30, 40, 0x21));
  });
  keys().key(key::kEsc);  // an empty address is no address: Enter would be refused
  abort();
  EXPECT_EQ(run(), 0);
}

// The address editor stores only what parses. A typo is refused with its reason on the help
// line (until a key); Enter and the other keys that end an entry bring the field back with the
// text typed, Esc leaves the address as it was before. The reasons come from the one parser
// the forwarder uses too.
TEST_F(PathsTest, AddressEditorRefusesWhatDoesNotParseAndSaysWhy) {
  struct Case {
    const char* typed;
    uint16_t end_key;
    const char* reason;
  };
  const Case kCases[] = {
      {"2:240/5000,7", key::kEnter, "text after the address: \",7\""},
      {"2:240/5000:7", key::kDown, "text after the address: \":7\""},
      {"2:240/5OOO.7", key::kTab, "a letter (O) in the node number"},
      {"65535:65535/65535.65535", key::kEnter, "the zone 65535 is out of range (0-32767)"},
      {"2:2405000.7", key::kUp, "\".\" after the net, \"/\" wanted"},
      {"0:0/0", key::kShiftTab, "0:0/0 is no address to send to"},
      {"not an address", key::kEnter, "a letter (n) in the zone number"},
      {"9999999999999999999999999999999999999999", key::kEnter, "\":net/node\" is missing"},
      {"", key::kEnter, "no address: zone:net/node wanted"},
      {"2:250/20@", key::kEsc, "the domain after \"@\" is missing"},
  };
  const std::string old_address = "2:250/1";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    reset();
    ConfigRecord r = current_record();
    set_field_text(r.deputy_address, c.typed[0] == '\0' ? "" : old_address);
    put_config(r);
    menu(kAddress);
    if (c.typed[0] != '\0') {
      keys().key(key::kHome);
      keys().type(std::string(c.typed) + std::string(40 - std::string(c.typed).size(), ' '));
      keys().key(key::kHome);
    }
    keys().key(c.end_key);
    const std::string shown = " NOT AN ADDRESS: " + std::string(c.reason);
    auto expect_refusal = [&] {
      keys().look([&] {
        EXPECT_EQ(screen().trimmed(24), shown) << screen().dump();
        EXPECT_TRUE(screen().all_attr(24, 0, 80, 0x70));
        if (c.typed[0] != '\0') {  // the text typed stays in the field, blanks as fill
          std::string field = (std::string(c.typed) + "       ").substr(0, 7);
          std::replace(field.begin(), field.end(), ' ', '\xB0');
          EXPECT_EQ(screen().text(11, 30, 7), field);
        }
      });
      keys().key(key::kEnter);  // only puts the bottom row back
    };
    expect_refusal();
    if (c.end_key != key::kEsc) {
      // The field again, on the text typed: Esc now drops it, saying why once more.
      keys().look([&] {
        EXPECT_NE(screen().trimmed(24), shown);
        EXPECT_EQ(screen().text(11, 12, 18), "Netmail Address : ");
      });
      keys().key(key::kEsc);
      if (c.typed[0] != '\0') expect_refusal();
    }
    save();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(saved().substr(kAddressOffset, 45),
              field_bytes(c.typed[0] == '\0' ? "" : old_address, 45));
  }
}

// A loaded address that does not parse stays as it is when the editor is left with Esc at
// once; Enter on it is refused like a typo.
TEST_F(PathsTest, LoadedAddressThatDoesNotParseIsKeptUntilMended) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    std::string stored;
  };
  const Case kCases[] = {
      {"Esc at once", {key::kEsc}, "2:240/5000,7"},
      {"Enter, then Esc", {key::kEnter, key::kEnter, key::kEsc}, "2:240/5000,7"},
      {"mended",
       {key::kEnter, key::kEnter, key::kEnd, key::kBackspace, key::kBackspace, key::kEnter},
       "2:240/5000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    ConfigRecord r = current_record();
    set_field_text(r.deputy_address, "2:240/5000,7");
    put_config(r);
    menu(kAddress);
    for (uint16_t k : c.keys) keys().key(k);
    save();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(saved().substr(kAddressOffset, 45), field_bytes(c.stored, 45));
  }
}

TEST(TidyPath, StoredFormOfAPath) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"c:\\bbs\\mail\\", "C:\\BBS\\MAIL"},
      {"C:\\", "C:"},
      {"\\\\", "\\"},
      {"   ", ""},
      {"a\\ ", "A"},
      {"", ""},
      {"/x/y/", "/X/Y/"},
  };
  for (const Case& c : cases) {
    std::array<char, 40> buf{};
    set_field_text(buf, c.typed);
    tidy_path(buf);
    EXPECT_EQ(field_text(buf), c.stored) << c.typed;
  }
}

}  // namespace
}  // namespace mailpal::testing
