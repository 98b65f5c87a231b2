#include "setup/command_line.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_disk.h"

namespace mailpal {
namespace {

TEST(SetupCommandLine, HelpAndVersionAnswerAndAnyOtherOptionIsRefused) {
  struct Case {
    std::vector<std::string> args;
    SetupCommand::Action action;
    const char* refused;
  };
  const Case kCases[] = {
      {{}, SetupCommand::kEdit, ""},
      {{"my.cfg"}, SetupCommand::kEdit, ""},
      {{"my.cfg", "other.cfg"}, SetupCommand::kEdit, ""},
      {{"--help"}, SetupCommand::kHelp, ""},
      {{"-h"}, SetupCommand::kHelp, ""},
      {{"my.cfg", "-h"}, SetupCommand::kHelp, ""},
      {{"--version"}, SetupCommand::kVersion, ""},
      {{"--version", "--help"}, SetupCommand::kHelp, ""},
      {{"-x"}, SetupCommand::kRefused, "-x"},
      {{"-"}, SetupCommand::kRefused, "-"},
      {{"--help", "--bogus"}, SetupCommand::kRefused, "--bogus"},
      {{"-help"}, SetupCommand::kRefused, "-help"},
      {{"--Version"}, SetupCommand::kRefused, "--Version"},
      // A DOS-style switch is a file name to this program, as it always was.
      {{"/h"}, SetupCommand::kEdit, ""},
  };
  for (const Case& c : kCases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SetupCommand command = parse_setup_command_line(c.args);
    EXPECT_EQ(command.action, c.action) << line;
    EXPECT_EQ(command.refused, c.refused) << line;
  }
}

TEST(SetupCommandLine, ArgumentGivesTheFileNameAndTheFolderAsTyped) {
  struct Case {
    const char* argument;
    const char* folder;
    const char* name;
  };
  const Case kCases[] = {
      {"mailpal.cfg", "", "MAILPAL.CFG"},
      {"verylongname.config", "", "VERYLONG.CON"},
      {"x.y.cfg", "", "X.Y.CFG"},
      {"c:\\bbs\\my.cfg", "c:\\bbs\\", "MY.CFG"},
      {"/home/fido/Setup.Cfg", "/home/fido/", "SETUP.CFG"},
      {"../etc/passwd", "../etc/", "PASSWD"},
      {"a:test", "a:", "TEST"},
      {"dir.d\\noext", "dir.d\\", "NOEXT"},
      {"mixed/sep\\arators.cfg", "mixed/sep\\", "ARATORS.CFG"},
      {"/", "/", ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(config_folder_from_argument(c.argument), c.folder) << c.argument;
    EXPECT_EQ(config_name_from_argument(c.argument), c.name) << c.argument;
  }
}

TEST(SetupCommandLine, AFolderThatIsNotThereIsRefusedBeforeAnythingIsEdited) {
  FakeDisk disk;
  disk.add_folder("/home/fido");
  struct Case {
    const char* argument;
    bool ok;
  };
  const Case kCases[] = {
      {"my.cfg", true},
      {"/home/fido/my.cfg", true},
      {"/HOME/Fido/my.cfg", true},  // found without regard to case, as every path is
      {"c:\\home\\fido\\my.cfg", true},
      {"/home/fidonet/my.cfg", false},
  };
  for (const Case& c : kCases) {
    Status s = check_config_folder(disk, c.argument);
    EXPECT_EQ(s.ok(), c.ok) << c.argument;
    if (!s.ok()) {
      EXPECT_EQ(s.error().code, ENOENT);
      EXPECT_EQ(s.error().reason, "cannot find the folder /home/fidonet/");
    }
  }
}

TEST(SetupCommandLine, HelpPointsToTheManualAsTheHostHasIt) {
  const std::string_view usage = kSetupUsage;
#ifdef _WIN32
  EXPECT_NE(usage.find("palsetup.txt"), std::string_view::npos);
  EXPECT_EQ(usage.find("(1)"), std::string_view::npos);
  EXPECT_NE(usage.find("C:\\FIDO\\MAILPAL.CFG"), std::string_view::npos);
#else
  EXPECT_NE(usage.find("See palsetup(1)."), std::string_view::npos);
#endif
}

}  // namespace
}  // namespace mailpal
