// DOS wildcard matching and the splitting of DOS paths, before any disk is involved.
#include <gtest/gtest.h>

#include "platform/dos/dos_path.h"
#include "platform/dos/wildcard.h"

namespace mailpal {
namespace {

TEST(DosWildcardTest, MatchesNameAndExtensionSeparately) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.MSG", "12.msg", true},
      {"*.MSG", "NOTES.MSG", true},
      {"*.MSG", "0012.MSG", true},
      {"*.MSG", "12.MsG", true},
      {"*.MSG", "12.msgx", false},
      {"*.MSG", "12.ms", false},
      {"*.MSG", "12", false},
      {"*.MSG", "msg", false},
      {"*.MSG", "a.b.msg", true},  // the extension is what follows the last full stop
      {"FDSCAN.???", "FDSCAN", true},  // "?" also matches nothing at the end
      {"FDSCAN.???", "fdscan.1", true},
      {"FDSCAN.???", "FDSCAN.12", true},
      {"FDSCAN.???", "FDSCAN.123", true},
      {"FDSCAN.???", "FDSCAN.1234", false},
      {"FDSCAN.???", "FDSCANX.1", false},
      {"FDSCAN.???", "FDSCA.1", false},
      {"FDSCAN.???", "FDSCAN.", true},
      {"A?C.TXT", "ABC.TXT", true},
      {"A?C.TXT", "AC.TXT", false},  // "?" matches nothing only at the end
      {"A?.TXT", "A.TXT", true},
      {"A*Z.TXT", "ABC.TXT", true},  // "*" fills the rest of the name; "Z" is never looked at
      {"*.*", "README", true},
      {"*.*", "12.MSG", true},
      {"*", "README", true},
      {"*", "12.MSG", false},  // no extension in the pattern: names without one only
      {"12.MSG", "12.msg", true},
      {"12.MSG", "120.msg", false},
      {"", "", true},
      {"", "X", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(DosWildcardTest, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(dos_wildcard_match("\x80\x41.MSG", "\x80\x61.msg"));
  EXPECT_FALSE(dos_wildcard_match("\x80.MSG", "\x87.MSG"));  // CP437 C-cedilla pair
}

TEST(DosPathTest, SplitsDriveSeparatorsAndComponents) {
  Environment env(std::map<std::string, std::string>{{"MAILPAL_DRIVE_C", "/home/fido"},
                                                     {"MAILPAL_DRIVE_E", ""}});
  struct Case {
    std::string path;
    std::string base;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {"C:\\FIDO\\NETMAIL", "/home/fido", {"FIDO", "NETMAIL"}},
      {"c:/fido/netmail/", "/home/fido", {"fido", "netmail"}},  // drive letter in any case
      {"C:FIDO", "/home/fido", {"FIDO"}},
      {"C:", "/home/fido", {}},
      {"D:\\FIDO\\NETMAIL", "/", {"FIDO", "NETMAIL"}},  // not mapped: the host root
      {"E:\\X", "/", {"X"}},                            // mapped to nothing counts as not mapped
      {"\\\\FIDO//\\NETMAIL\\\\", "/", {"FIDO", "NETMAIL"}},
      {"/HOME/FIDO/NETMAIL", "/", {"HOME", "FIDO", "NETMAIL"}},
      {"NETMAIL\\12.MSG", "", {"NETMAIL", "12.MSG"}},
      {".\\..\\X", "", {".", "..", "X"}},
      {"1:X", "", {"1:X"}},  // not a drive letter
      {std::string("C:\\A\0\\B", 7), "/home/fido", {"A"}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    DosPath p = parse_dos_path(c.path, env);
    EXPECT_EQ(p.base, c.base) << c.path;
    EXPECT_EQ(p.parts, c.parts) << c.path;
  }
}

TEST(DosPathTest, SplitsSearchPatternAfterTheLastSeparator) {
  struct Case {
    const char* pattern;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\FIDO\\NETMAIL\\*.MSG", "C:\\FIDO\\NETMAIL\\", "*.MSG"},
      {"/sem/FDSCAN.???", "/sem/", "FDSCAN.???"},
      {"C:*.MSG", "C:", "*.MSG"},
      {"*.MSG", "", "*.MSG"},
      {"\\*.MSG", "\\", "*.MSG"},
      {"C:\\FIDO\\", "C:\\FIDO\\", ""},
  };
  for (const auto& c : cases) {
    DosPattern p = split_dos_pattern(c.pattern);
    EXPECT_EQ(p.folder, c.folder) << c.pattern;
    EXPECT_EQ(p.name, c.name) << c.pattern;
  }
}

TEST(DosPathTest, JoinsANameToAFolderWithOneSeparator) {
  struct Case {
    const char* folder;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\FIDO", "C:\\FIDO\\A.MSG"},
      {"C:\\FIDO\\", "C:\\FIDO\\A.MSG"},
      {"", "\\A.MSG"},
      {"/bbs", "/bbs\\A.MSG"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_join(c.folder, "A.MSG"), c.joined) << c.folder;
}

}  // namespace
}  // namespace mailpal
