#include "forwarder/startup.h"

#include <gtest/gtest.h>

#include "forwarder/run_fixture.h"

#include <optional>
#include <string_view>

namespace mailpal {
namespace {

// Gives the fixture tests their suite name and adds nothing to RunFixture. The two parser tests
// further down use plain TEST, as they need neither disk nor console.
class StartupTest : public RunFixture {};

TEST_F(StartupTest, OptionsAreTakenFromLeftToRight) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool quiet;
    bool debug;
    std::string config_name;
  };
  const Case kCases[] = {
      {{}, true, false, false, "MAILPAL.CFG"},
      {{"/q"}, true, true, false, "MAILPAL.CFG"},
      {{"/Q"}, true, true, false, "MAILPAL.CFG"},
      {{"/Quiet"}, true, true, false, "MAILPAL.CFG"},
      {{"/d"}, true, false, true, "MAILPAL.CFG"},
      {{"/Debug", "/Q"}, true, true, true, "MAILPAL.CFG"},
      {{"plain", "Q"}, true, false, false, "MAILPAL.CFG"},
      {{"/C:MY.CFG"}, true, false, false, "MY.CFG"},
      {{"/c=D:\\BBS\\MAILPAL.CFG"}, true, false, false, "D:\\BBS\\MAILPAL.CFG"},
      {{"/C:first.cfg", "/C:second.cfg"}, true, false, false, "second.cfg"},
      {{"/Cx"}, true, false, false, ""},
      {{"/C"}, true, false, false, ""},
      {{"/CC:\\BBS\\MAILPAL.CFG"}, true, false, false, ":\\BBS\\MAILPAL.CFG"},
      {{"/x"}, false, false, false, "MAILPAL.CFG"},
      {{"/Q", "/D", "/x"}, false, true, true, "MAILPAL.CFG"},
      {{"/"}, false, false, false, "MAILPAL.CFG"},
      {{""}, true, false, false, "MAILPAL.CFG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ForwarderState s;
    FakeConsole out;
    EXPECT_EQ(parse_options(c.args, s, out), c.ok);
    EXPECT_EQ(out.out_text, c.ok ? "" : "Unknow flag specified\n");
    EXPECT_EQ(out.err_text, "");
    if (!c.ok) continue;
    EXPECT_EQ(s.options.quiet_mode, c.quiet);
    EXPECT_EQ(s.options.debug_mode, c.debug);
    EXPECT_EQ(s.options.config_file_name, c.config_name);
  }
}

// An argument that begins with "-" and is none of ours is refused with the usage: ignored, as
// the DOS program ignored it, "mailpal --dry-run" or "mailpal -q" made real copies.
TEST(ParseOptions, RefusesDashOptionsThatAreNotOurs) {
  struct Case {
    std::vector<std::string> args;
    const char* refused;
  } const kCases[] = {
      {{"-Q"}, "-Q"},
      {{"--dry-run"}, "--dry-run"},
      {{"/Q", "-x"}, "-x"},
      {{"--check", "--quiet"}, "--quiet"},
      {{"/Q", "-H"}, "-H"},
      {{"--Help"}, "--Help"},
      {{"-v"}, "-v"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ForwarderState s;
    FakeConsole out;
    EXPECT_FALSE(parse_options(c.args, s, out));
    EXPECT_EQ(out.out_text, "");
    EXPECT_EQ(out.err_text, std::string("\xFE Unknown option ") + c.refused +
                                " (the options begin with /)\n" + std::string(kMailpalUsage));
  }
  ForwarderState s;
  FakeConsole out;
  EXPECT_TRUE(parse_options({"-", "plain", "--check"}, s, out));
  EXPECT_TRUE(s.options.check_mode);
}

// --help and -h anywhere give the usage, else --version the version; neither starts a run
// (no banner, no file read or written). Words that do not begin with "/" or "-" are still
// ignored.
TEST_F(StartupTest, HelpAndVersionAnswerInsteadOfARun) {
  write_config();
  struct Case {
    std::vector<std::string> args;
    std::optional<int> code;
    std::string_view out;
  };
  const Case kCases[] = {
      {{"--help"}, 0, kMailpalUsage},
      {{"-h"}, 0, kMailpalUsage},
      {{"--version", "--help"}, 0, kMailpalUsage},
      {{"/x", "-h"}, 0, kMailpalUsage},
      {{"--version"}, 0, "mailpal 3.40\n"},
      {{"/Q", "--version", "/D"}, 0, "mailpal 3.40\n"},
      {{"/Q", "help"}, std::nullopt, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    console = FakeConsole();
    state = ForwarderState();
    disk.clear_events();
    EXPECT_EQ(start_up(c.args, state, services), c.code);
    EXPECT_EQ(console.out_text, c.out);
    EXPECT_EQ(console.err_text, "");
    EXPECT_TRUE(console.screen.empty());
    EXPECT_TRUE(disk.events().empty());
  }
  EXPECT_NE(kMailpalUsage.find("/C:file, /C=file"), std::string_view::npos);
#ifdef _WIN32
  // No manual page to point to, and Windows' own paths.
  EXPECT_NE(kMailpalUsage.find("mailpal.txt"), std::string_view::npos);
  EXPECT_EQ(kMailpalUsage.find("(1)"), std::string_view::npos);
  EXPECT_NE(kMailpalUsage.find("MAILPAL_DRIVE_C=D:\\BBS"), std::string_view::npos);
  EXPECT_EQ(kMailpalUsage.find("(else /)"), std::string_view::npos);
#else
  EXPECT_NE(kMailpalUsage.find("See mailpal(1)."), std::string_view::npos);
#endif
}

// The options are parsed before the banner is shown, and the message for an unknown option does
// not look at the quiet flag. The valid option in front of each bad one shows that the refusal
// comes later in the list too.
TEST_F(StartupTest, UnknownOptionEndsBeforeTheBannerEvenWhenQuiet) {
  write_config();
  for (auto args : {std::vector<std::string>{"/D", "/x"}, std::vector<std::string>{"/Q", "/z"}}) {
    FakeConsole out;
    Services s{disk, clock, out, env};
    ForwarderState st;
    EXPECT_EQ(start_up(args, st, s), 1);
    EXPECT_EQ(out.out_text, "Unknow flag specified\n");
    EXPECT_TRUE(out.screen.empty());
  }
}

TEST_F(StartupTest, BannerGoesToTheScreenInThreeColours) {
  write_config();
  EXPECT_EQ(start_up({}, state, services), std::nullopt);
  // Clear, colour, title, colour, notice, colour: six events. An ASSERT, because the lines below
  // index into the list and must not run on a shorter one.
  ASSERT_EQ(console.screen.size(), 6u);
  EXPECT_EQ(console.screen[0], ScreenEvent::clear());
  EXPECT_EQ(console.screen[1], ScreenEvent::colour_of(14));
  EXPECT_EQ(console.screen[2],
            ScreenEvent::text_of("MAIL-PALER \xF9 Version 3.40 \xF9 Compiled 7-Aug-94 at 15:30\n"));
  EXPECT_EQ(console.screen[3], ScreenEvent::colour_of(11));
  // Also an ASSERT, so that the last character is taken only from an event that carries text.
  ASSERT_EQ(console.screen[4].kind, ScreenEvent::Kind::kText);
  EXPECT_EQ(console.screen[4].text.back(), '\n');
  EXPECT_EQ(console.screen[5], ScreenEvent::colour_of(7));
  // Nothing of the banner reaches standard output.
  EXPECT_EQ(console.out_text, "\xFE Using : MAILPAL.CFG\n\xFE Reading configuration file\n");
}

TEST_F(StartupTest, QuietStartShowsNothing) {
  write_config();
  EXPECT_EQ(start_up({"/Q"}, state, services), std::nullopt);
  EXPECT_TRUE(console.screen.empty());
  EXPECT_EQ(console.all_text, "");
}

TEST_F(StartupTest, ConfigurationIsFoundUnderItsNameThenInTheMailpalFolder) {
  struct Case {
    std::string where;  // where the file is, "" for nowhere
    std::vector<std::string> args;
    std::optional<std::string> mailpal;
    bool found;
    std::string out;  // standard output
    std::string err;
  };
  const std::string using_my = "\xFE Using : MY.CFG\n\xFE Reading configuration file\n";
  const Case kCases[] = {
      {"/MY.CFG", {"/C:my.cfg"}, std::nullopt, true, using_my, ""},
      {"/BBS/MY.CFG", {"/C:MY.CFG"}, "C:\\BBS", true, using_my, ""},
      {"/BBS/MY.CFG", {"/C:MY.CFG"}, "C:\\BBS\\", true, using_my, ""},
      {"/BBS/MY.CFG", {"/C:MY.CFG"}, std::nullopt, false, using_my, "\xFE Can't find MY.CFG\n"},
      {"/BBS/MAILPAL.CFG",
       {},
       "/bbs",
       true,
       "\xFE Using : MAILPAL.CFG\n\xFE Reading configuration file\n",
       ""},
      {"/BBS/MY.CFG", {"/Q", "/C:my.cfg"}, std::nullopt, false, "", "\xFE Can't find my.cfg\n"},
      {"/MAILPAL.CFG",
       {"/Cx"},
       std::nullopt,
       false,
       "\xFE Using : \n\xFE Reading configuration file\n",
       "\xFE Can't find \n"},
      {"/BBS/MAILPAL.CFG",
       {"/CC:\\BBS\\MAILPAL.CFG"},
       std::nullopt,
       false,
       "\xFE Using : :\\BBS\\MAILPAL.CFG\n\xFE Reading configuration file\n",
       "\xFE Can't find :\\BBS\\MAILPAL.CFG\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.where + " " + testing::PrintToString(c.args));
    FakeDisk d;
    auto bytes = encode_config(config);
    d.add_file(c.where, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Environment e;
    if (c.mailpal) e.set("MAILPAL", *c.mailpal);
    FakeConsole out;
    Services s{d, clock, out, e};
    ForwarderState st;
    out.has_terminal = false;
    EXPECT_EQ(start_up(c.args, st, s), c.found ? std::nullopt : std::optional<int>(1));
    EXPECT_EQ(out.out_text, c.out);
    EXPECT_EQ(out.err_text, c.err);
    EXPECT_EQ(d.open_files(), 0);
    if (c.found) {
      EXPECT_EQ(st.settings.deputy_name, "Jane Doe");
    }
  }
}

TEST_F(StartupTest, TheFileUnderItsNameComesBeforeTheMailpalFolder) {
  write_config("/MY.CFG");
  set_field_text(config.deputy_name, "In the MAILPAL folder");
  write_config("/BBS/MY.CFG");
  env.set("MAILPAL", "C:\\BBS");
  EXPECT_EQ(start_up({"/Q", "/C:MY.CFG"}, state, services), std::nullopt);
  EXPECT_EQ(state.settings.deputy_name, "Jane Doe");
}

TEST_F(StartupTest, AFolderOfTheNameIsPassedOverForTheMailpalFolder) {
  disk.add_folder("/MAILPAL.CFG");
  write_config("/BBS/MAILPAL.CFG");
  env.set("MAILPAL", "C:\\BBS");
  EXPECT_EQ(start_up({"/Q"}, state, services), std::nullopt);
  EXPECT_EQ(state.settings.deputy_name, "Jane Doe");
}

// The code compared is 100 * major + minor: 2.140 gives 200 + 140 = 340 and passes like 3.40,
// while 3.30 gives 330 and fails. The message prints the two stored numbers, not the sum.
TEST_F(StartupTest, VersionIsCheckedOnTheSumOnly) {
  struct Case {
    int16_t major, minor;
    bool ok;
    std::string err;
  };
  const Case kCases[] = {
      {3, 40, true, ""},
      {2, 140, true, ""},
      // 100 * -655 + 304 is -65196, which is 340 in 16 bits.
      {-655, 304, true, ""},
      {3, 41, false, "\xFE Wrong version 3.41 of MAILPAL.CFG\n\xFE Please run PALSETUP\n"},
      {3, 30, false, "\xFE Wrong version 3.30 of MAILPAL.CFG\n\xFE Please run PALSETUP\n"},
      {-1, 5, false, "\xFE Wrong version -1.5 of MAILPAL.CFG\n\xFE Please run PALSETUP\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    config.version_major = c.major;
    config.version_minor = c.minor;
    write_config();
    // Quiet: the errors are shown all the same.
    FakeConsole out;
    Services s{disk, clock, out, env};
    ForwarderState st;
    EXPECT_EQ(start_up({"/Q"}, st, s), c.ok ? std::nullopt : std::optional<int>(1));
    EXPECT_EQ(out.out_text, "");
    EXPECT_EQ(out.err_text, c.err);
  }
}

TEST_F(StartupTest, ShortFileFillsTheFrontAndLongFileIsReadToTheRecordsEnd) {
  auto bytes = encode_config(config);
  std::string whole(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  // 140 bytes: the version words and the paths are there, the deputy's name is cut and the
  // rest reads as zero.
  // The address is cut as well, so the record is refused once it is read.
  disk.add_file("/MAILPAL.CFG", whole.substr(0, 140));
  EXPECT_EQ(start_up({"/Q"}, state, services), 1);
  EXPECT_EQ(state.settings.netmail.dos, "C:\\FIDO\\NETMAIL");
  EXPECT_EQ(state.settings.semaphores.dos, "C:\\FIDO\\SEMA");
  EXPECT_EQ(state.settings.deputy_name, "Jane");
  EXPECT_EQ(state.settings.deputy_address_text, "");
  EXPECT_EQ(state.settings.copy_flags, 0);

  // 70 bytes: the semaphore path is missing, so the record is refused.
  disk.add_file("/MAILPAL.CFG", whole.substr(0, 70));
  FakeConsole cut;
  Services cut_services{disk, clock, cut, env};
  ForwarderState cut_state;
  EXPECT_EQ(start_up({"/Q"}, cut_state, cut_services), 1);
  EXPECT_EQ(cut.err_text,
            "\xFE The semaphore path of MAILPAL.CFG is empty\n\xFE Please run PALSETUP\n");

  // 10 bytes: not even the version: refused.
  disk.add_file("/MAILPAL.CFG", whole.substr(0, 10));
  FakeConsole out;
  Services s{disk, clock, out, env};
  ForwarderState st;
  EXPECT_EQ(start_up({"/Q"}, st, s), 1);
  EXPECT_EQ(out.err_text, "\xFE Wrong version 0.0 of MAILPAL.CFG\n\xFE Please run PALSETUP\n");

  // Longer than the record: the tail is not read.
  disk.add_file("/MAILPAL.CFG", whole + std::string(500, 'Z'));
  ForwarderState st2;
  EXPECT_EQ(start_up({"/Q"}, st2, services), std::nullopt);
  EXPECT_EQ(st2.settings.copy_flags, kFlagCrash | kFlagKill);
}

TEST_F(StartupTest, NameCountsStopAtTheFirstEmptyEntry) {
  set_field_text(config.include_names[1], "");
  set_field_text(config.include_names[2], "C");
  for (int i = 0; i < kNameListEntries; ++i) {
    set_field_text(config.exclude_names[static_cast<size_t>(i)], "NAME" + std::to_string(i));
  }
  write_config();
  EXPECT_EQ(start_up({"/Q"}, state, services), std::nullopt);
  EXPECT_EQ(state.settings.include.count(), 1);
  EXPECT_EQ(state.settings.exclude.count(), 10);
}

// A typo read leniently sent the copies to another node: the run refuses the record instead.
TEST_F(StartupTest, AnAddressThatDoesNotParseStopsTheRun) {
  struct Case {
    const char* address;
    const char* problem;
  } cases[] = {
      {"2:240/5000,7", "text after the address: \",7\""},
      {"2:240/5OOO.7", "a letter (O) in the node number"},
      {"65535:65535/65535.65535", "the zone 65535 is out of range (0-32767)"},
      {"", "no address: zone:net/node wanted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    set_field_text(config.deputy_address, c.address);
    write_config();
    FakeConsole out;
    Services s{disk, clock, out, env};
    ForwarderState st;
    EXPECT_EQ(start_up({"/Q"}, st, s), 1);
    EXPECT_EQ(out.err_text, std::string("\xFE The deputy's address \"") + c.address +
                                    "\" in MAILPAL.CFG is no address: " + c.problem +
                                    "\n\xFE Please run PALSETUP\n");
  }
}

TEST_F(StartupTest, RunValuesComeFromTheRecord) {
  set_field_text(config.deputy_address, "1:234/56");
  write_config();
  EXPECT_EQ(start_up({"/Q"}, state, services), std::nullopt);
  EXPECT_EQ(state.settings.include.count(), 2);
  EXPECT_EQ(state.settings.exclude.count(), 1);
  EXPECT_EQ(state.settings.deputy_address.zone, 1);
  EXPECT_EQ(state.settings.deputy_address.net, 234);
  EXPECT_EQ(state.settings.deputy_address.node, 56);
  EXPECT_EQ(state.settings.deputy_address.point, 0);
  EXPECT_EQ(state.settings.slot_start_minute, 480);
  EXPECT_EQ(state.settings.slot_end_minute, 750);
}

TEST_F(StartupTest, TaskNumberGoesIntoTheLogPath) {
  struct Case {
    std::string stored;
    std::optional<std::string> task;
    std::string result;
  };
  const Case kCases[] = {
      {"C:\\LOG\\MAIL$TASK$.LOG", "2", "C:\\LOG\\MAIL2.LOG"},
      {"C:\\LOG\\MAIL$TASK$.LOG", "X", "C:\\LOG\\MAIL.LOG"},
      {"C:\\LOG\\MAIL$TASK$.LOG", std::nullopt, "C:\\LOG\\MAIL0.LOG"},
      {"c:\\log\\$task$\\mail.log", "3", "C:\\LOG\\3\\MAIL.LOG"},
      {"C:\\TASK\\MAIL.LOG", "5", "C:\\TASK\\MAIL.LOG"},
      {"C:\\LOG\\A$B.LOG", "5", "C:\\LOG\\AB.LOG"},
      // A long task number would make the path longer than its field: cut to 39 characters.
      {"C:\\LOGS\\FORWARDER\\ARCHIV\\MAIL$TASK$.LOG", "1234567890",
       "C:\\LOGS\\FORWARDER\\ARCHIV\\MAIL1234567890"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.stored);
    set_field_text(config.logging_file, c.stored);
    write_config();
    Environment e;
    if (c.task) e.set("TASK", *c.task);
    Services s{disk, clock, console, e};
    ForwarderState st;
    EXPECT_EQ(start_up({"/Q"}, st, s), std::nullopt);
    EXPECT_EQ(st.settings.log.dos, c.result);
    EXPECT_LE(st.settings.log.dos.size(), 39u);
  }
}

}  // namespace
}  // namespace mailpal
