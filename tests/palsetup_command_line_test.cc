// The real palsetup's options, answered without a terminal (in a pipe, as a script or a
// package check runs them): help and version, a wrong option refused, a folder that is not
// there refused; none of them edits or saves anything.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/tmux_session.h"

namespace mailpal::testing {
namespace {

namespace fs = std::filesystem;

class PalsetupCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pscmd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  // Runs palsetup in dir with the arguments (already quoted) and its input from /dev/null;
  // the exit code and what it wrote on the stream asked for.
  std::pair<int, std::string> palsetup(const std::string& arguments, bool errors) {
    const std::string streams = errors ? " 2>&1 >/dev/null" : " 2>/dev/null";
    return run_command("cd " + shell_quote(dir.string()) + " && " + shell_quote(PALSETUP_BIN) +
                       " " + arguments + " </dev/null" + streams);
  }
  bool folder_empty() { return fs::is_empty(dir); }

  fs::path dir;
};

TEST_F(PalsetupCommandLine, HelpAndVersionPrintAndEndWithoutEditing) {
  struct Case {
    const char* arguments;
    const char* starts;  // what standard output begins with
  };
  const Case kCases[] = {
      {"--help", "Usage: palsetup [FILE]\n"},
      {"-h", "Usage: palsetup [FILE]\n"},
      {"my.cfg --help", "Usage: palsetup [FILE]\n"},
      {"--version", "palsetup 3.40\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments);
    auto [code, out] = palsetup(c.arguments, false);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out.rfind(c.starts, 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_TRUE(folder_empty());
  }
  auto [code, out] = palsetup("--version", false);
  EXPECT_EQ(out, "palsetup 3.40\n");
  std::tie(code, out) = palsetup("--help", false);
  for (const char* option : {"--help", "-h", "--version", "palsetup(1)", "24 rows"})
    EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST_F(PalsetupCommandLine, WrongOptionOrMissingFolderIsRefusedWithExitCode1) {
  struct Case {
    const char* arguments;
    const char* message;  // on standard error
  };
  const Case kCases[] = {
      {"--bogus", "palsetup: unknown option --bogus\nUsage: palsetup [FILE]\n"},
      {"-", "palsetup: unknown option -\nUsage: palsetup [FILE]\n"},
      {"my.cfg -q", "palsetup: unknown option -q\nUsage: palsetup [FILE]\n"},
      {"nowhere/my.cfg", "palsetup: cannot find the folder nowhere/\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arguments);
    auto [code, err] = palsetup(c.arguments, true);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    EXPECT_TRUE(folder_empty());
  }
}

}  // namespace
}  // namespace mailpal::testing
