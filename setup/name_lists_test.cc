// Sessions through the include and exclude list editors: the gap rule, the stored form of a
// name, and entries of a loaded file.
#include "setup/name_lists.h"

#include <gtest/gtest.h>

#include "setup/test_session.h"

namespace mailpal::testing {
namespace {

constexpr size_t kIncludeOffset = 226;
constexpr size_t kExcludeOffset = 626;

class NameListTest : public SetupSession {
 protected:
  static std::string entry_bytes(const std::string& file, NameListKind list, int i) {
    return file.substr((list == NameListKind::kInclude ? kIncludeOffset : kExcludeOffset) + 40 * i,
                       40);
  }
  // The list editor's entry field at row i of the value column: is it showing?
  bool field_open(int i) { return screen().at(11 + i, 32).attr == 0x21; }
};

struct EntryCase {
  const char* name;
  NameListKind list;
  std::vector<std::string> loaded;  // the list's first entries in the loaded file
  int entry;                        // the entry chosen
  std::string typed;
  uint16_t end_key;
  std::vector<std::string> stored;  // the list's first entries in the saved file
};

const EntryCase kEntryCases[] = {
    {"mixed case stored upper case",
     NameListKind::kInclude,
     {},
     0,
     "Sysop Of Board  ",
     key::kEnter,
     {"SYSOP OF BOARD", ""}},
    {"second entry below a name",
     NameListKind::kExclude,
     {"lower case"},
     1,
     "Spam Bot",
     key::kDown,
     {"lower case", "SPAM BOT", ""}},
    {"blanks only become empty; the entry below stays",
     NameListKind::kInclude,
     {"AAA", "BBB", "CCC"},
     1,
     "   ",
     key::kEnter,
     {"AAA", "", "CCC"}},
    {"forty bytes cut to 39 when edited",
     NameListKind::kExclude,
     {std::string(40, 'Q')},
     0,
     "",
     key::kEsc,
     {std::string(39, 'Q')}},
    {"CP437 letters left as typed",
     NameListKind::kInclude,
     {},
     0,
     "j\x81rgen",
     key::kTab,
     {"J\x81RGEN"}},
};

TEST_F(NameListTest, EditedEntryStored) {
  for (const EntryCase& c : kEntryCases) {
    SCOPED_TRACE(c.name);
    reset();
    ConfigRecord r = current_record();
    auto& entries = c.list == NameListKind::kInclude ? r.include_names : r.exclude_names;
    for (size_t i = 0; i < c.loaded.size(); ++i) {
      std::copy(c.loaded[i].begin(), c.loaded[i].end(), entries[i].begin());
    }
    put_config(r);
    menu(c.list == NameListKind::kInclude ? kInclude : kExclude);
    int at = 0;
    choose(at, c.entry);
    keys().type(c.typed);
    keys().key(c.end_key);
    escape(at);
    save();
    EXPECT_EQ(run(), 0);
    std::string file = saved();
    for (size_t i = 0; i < c.stored.size(); ++i) {
      EXPECT_EQ(entry_bytes(file, c.list, static_cast<int>(i)), field_bytes(c.stored[i], 40))
          << "entry " << i;
    }
  }
}

TEST_F(NameListTest, OnlyTheEntryBelowANameCanBeEdited) {
  menu(kInclude);
  int at = 0;
  choose(at, 2);  // entry 3 of an empty list: nothing happens
  keys().look([&] {
    EXPECT_FALSE(field_open(2));
    EXPECT_EQ(screen().at(13, 13).attr, 0x71);  // the highlight stays on it
  });
  choose(at, 1);  // entry 2 below an empty entry 1: nothing either
  keys().look([&] { EXPECT_FALSE(field_open(1)); });
  choose(at, 0);
  keys().look([&] { EXPECT_TRUE(field_open(0)); });
  keys().type("first");
  keys().key(key::kEnter);
  choose(at, 2);  // entry 2 is still empty
  keys().look([&] { EXPECT_FALSE(field_open(2)); });
  choose(at, 1);
  keys().look([&] { EXPECT_TRUE(field_open(1)); });
  keys().type("second");
  keys().key(key::kEnter);
  escape(at);
  save();
  EXPECT_EQ(run(), 0);
  std::string file = saved();
  EXPECT_EQ(entry_bytes(file, NameListKind::kInclude, 0), field_bytes("FIRST", 40));
  EXPECT_EQ(entry_bytes(file, NameListKind::kInclude, 1), field_bytes("SECOND", 40));
  EXPECT_EQ(entry_bytes(file, NameListKind::kInclude, 2), field_bytes("", 40));
}

TEST_F(NameListTest, WindowsAndLoadedEntriesAsShown) {
  ConfigRecord r = current_record();
  std::string long_name(40, 'L');
  std::copy(long_name.begin(), long_name.end(), r.exclude_names[0].begin());
  set_field_text(r.exclude_names[1], "lower");
  put_config(r);
  menu(kExclude);
  keys().look([&] {
    EXPECT_EQ(screen().text(10, 57, 15), " EXCLUDED MAIL ");
    EXPECT_EQ(screen().at(10, 57).attr, 0x1E);
    EXPECT_EQ(screen().text(11, 13, 17), " Exclude Name  1 ");
    EXPECT_EQ(screen().text(20, 13, 17), " Exclude Name 10 ");
    EXPECT_EQ(screen().text(11, 32, 39), std::string(39, 'L'));
    EXPECT_EQ(screen().at(11, 31).attr, 0x07);  // column 0 of the value column stays clear
    EXPECT_EQ(screen().text(12, 32, 6), "lower ");
    EXPECT_EQ(screen().at(12, 32).attr, 0x03);
  });
  int at = 0;
  choose(at, 1);
  keys().key(key::kF1);
  keys().look([&] {
    auto [row, col] = screen().find("ENTER YOUR EXCLUDE NAME HERE");
    EXPECT_EQ(row, 24);
    if (row == 24) {
      EXPECT_EQ(screen().at(24, col).attr, 0x70);
    }
  });
  keys().key(key::kEsc);  // ends the help line only
  keys().key(key::kEnter);
  escape(at);
  menu(kInclude);
  keys().look([&] {
    EXPECT_EQ(screen().text(10, 57, 15), " INCLUDED MAIL ");
    EXPECT_EQ(screen().text(19, 13, 17), " Include Name  9 ");
  });
  escape(at);
  save();
  EXPECT_EQ(run(), 0);
  std::string file = saved();
  EXPECT_EQ(entry_bytes(file, NameListKind::kExclude, 0), long_name);  // not chosen: as loaded
  EXPECT_EQ(entry_bytes(file, NameListKind::kExclude, 1), field_bytes("LOWER", 40));
}

}  // namespace
}  // namespace mailpal::testing
