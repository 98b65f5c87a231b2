#include "forwarder/check.h"

#include <gtest/gtest.h>

#include <functional>

#include "forwarder/run_fixture.h"
#include "forwarder/startup.h"

namespace mailpal {
namespace {

class CheckTest : public RunFixture {
 public:
  // The problems a check finds in config as it stands.
  std::vector<std::string> problems() {
    write_config();
    auto loaded = load_settings("MAILPAL.CFG", disk, env);
    EXPECT_TRUE(loaded);
    return loaded ? configuration_problems(loaded->settings, disk) : std::vector<std::string>{};
  }
};

// The whole report of a sound configuration, byte for byte, and nothing changed on disk.
TEST_F(CheckTest, ReportOfASoundConfiguration) {
  set_field_text(config.logging_file, "C:\\FIDO\\MAIL$TASK$.LOG");
  set_field_text(config.deputy_address, "2:240/5000.7@fidonet");
  set_field_text(config.active_days, "XXXXX--");
  set_field_text(config.active_timeslot, "08:00-17:30");
  write_config();
  env.set("TASK", "2");
  disk.clear_events();
  EXPECT_EQ(run({"--check"}), 0);
  EXPECT_EQ(console.out_text,
            "Configuration file: /MAILPAL.CFG\n"
            "Record version    : 3.40\n"
            "Netmail folder    : C:\\FIDO\\NETMAIL\n"
            "                    /FIDO/NETMAIL: exists, writable\n"
            "Semaphore folder  : C:\\FIDO\\SEMA\n"
            "                    /FIDO/SEMA: exists, writable\n"
            "Log file          : C:\\FIDO\\MAIL$TASK$.LOG\n"
            "                    with TASK: C:\\FIDO\\MAIL2.LOG\n"
            "                    /FIDO/mail2.log: missing, the first run creates it\n"
            "Deputy            : Jane Doe\n"
            "Deputy address    : 2:240/5000.7@fidonet, read as 2:240/5000.7@fidonet\n"
            "Include names     : 1 SYSOP\n"
            "                    2 JOHN SMITH\n"
            "Exclude names     : 1 ROBOT\n"
            "Copy flags        : Crash Kill (0x0082)\n"
            "Active days       : Mon-Fri (XXXXX--)\n"
            "Time slot         : 08:00-17:30, minutes 480 to 1050\n"
            "Runs              : 08:01 to 17:29 on Mon-Fri\n"
            "Last run          : none yet (no MAILPAL.TIM)\n"
            "Forwarded         : none recorded yet\n"
            "Problems          : none\n");
  EXPECT_EQ(console.err_text, "");
  EXPECT_TRUE(console.screen.empty()) << "no banner over the report";
  EXPECT_TRUE(disk.events().empty()) << "the check changed the disk";
}

TEST_F(CheckTest, EachProblemIsNamed) {
  struct Case {
    const char* name;
    std::function<void(CheckTest&)> setup;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"sound", [](CheckTest&) {}, {}},
      {"wrong version", [](CheckTest& t) { t.config.version_minor = 30; },
       {"the record is of version 3.30, not 3.40: a run refuses it (run palsetup)"}},
      {"netmail folder missing",
       [](CheckTest& t) { set_field_text(t.config.netmail_path, "C:\\FIDO\\NOPE"); },
       {"the netmail folder /FIDO/nope does not exist: no copy and no run timestamp can be "
        "written"}},
      {"netmail folder read-only", [](CheckTest& t) { t.disk.set_read_only("/FIDO/NETMAIL"); },
       {"the netmail folder /FIDO/NETMAIL is not writable: no copy and no run timestamp can be "
        "written"}},
      {"netmail path empty", [](CheckTest& t) { set_field_text(t.config.netmail_path, ""); },
       {"the netmail path is empty: a run refuses to start"}},
      {"semaphore path names a file",
       [](CheckTest& t) {
         t.disk.add_file("/FIDO/SEMA.TXT", "");
         set_field_text(t.config.semaphore_path, "C:\\FIDO\\SEMA.TXT");
       },
       {"the semaphore folder /FIDO/SEMA.TXT is not a folder: the mailer is neither held off "
        "nor asked to send the copies"}},
      {"log read-only",
       [](CheckTest& t) {
         t.disk.add_file("/FIDO/MAILPAL.LOG", "");
         t.disk.set_read_only("/FIDO/MAILPAL.LOG");
       },
       {"the log file /FIDO/MAILPAL.LOG cannot be written: forwards are not logged and the "
        "mailer is not asked to send the copies"}},
      {"log folder missing",
       [](CheckTest& t) { set_field_text(t.config.logging_file, "C:\\LOGS\\MAILPAL.LOG"); },
       {"the log file /logs/mailpal.log cannot be written: forwards are not logged and the "
        "mailer is not asked to send the copies"}},
      {"empty log path: no log, as specified",
       [](CheckTest& t) { set_field_text(t.config.logging_file, ""); }, {}},
      {"no deputy name", [](CheckTest& t) { set_field_text(t.config.deputy_name, ""); },
       {"the deputy's name is empty"}},
      {"address without a node",
       [](CheckTest& t) { set_field_text(t.config.deputy_address, "2:240"); },
       {"the deputy's address \"2:240\" is no address (\"/node\" is missing): a run refuses to "
        "start (run palsetup)"}},
      {"empty address", [](CheckTest& t) { set_field_text(t.config.deputy_address, ""); },
       {"the deputy's address \"\" is no address (no address: zone:net/node wanted): a run "
        "refuses to start (run palsetup)"}},
      {"a typo in the node",
       [](CheckTest& t) { set_field_text(t.config.deputy_address, "2:240/5OOO.7"); },
       {"the deputy's address \"2:240/5OOO.7\" is no address (a letter (O) in the node "
        "number): a run refuses to start (run palsetup)"}},
      {"numbers beyond the header's words",
       [](CheckTest& t) { set_field_text(t.config.deputy_address, "65535:65535/65535.65535"); },
       {"the deputy's address \"65535:65535/65535.65535\" is no address (the zone 65535 is out "
        "of range (0-32767)): a run refuses to start (run palsetup)"}},
      {"the null address",
       [](CheckTest& t) { set_field_text(t.config.deputy_address, "0:0/0"); },
       {"the deputy's address \"0:0/0\" is no address (0:0/0 is no address to send to): a run "
        "refuses to start (run palsetup)"}},
      {"empty slot", [](CheckTest& t) { set_field_text(t.config.active_timeslot, ""); },
       {"the time slot is empty: a run never works"}},
      {"slot over midnight",
       [](CheckTest& t) { set_field_text(t.config.active_timeslot, "22:00-06:00"); },
       {"the time slot 22:00-06:00 never opens: no minute lies strictly between its start and its end"}},
      // Strict at both ends: 10:00-10:01 admits no minute.
      {"slot of one minute",
       [](CheckTest& t) { set_field_text(t.config.active_timeslot, "10:00-10:01"); },
       {"the time slot 10:00-10:01 never opens: no minute lies strictly between its start and its end"}},
      {"slot 10:00-10:02 opens at 10:01",
       [](CheckTest& t) { set_field_text(t.config.active_timeslot, "10:00-10:02"); }, {}},
      {"no active day (a lower-case x is no mark)",
       [](CheckTest& t) { set_field_text(t.config.active_days, "xxxxxxx"); },
       {"no day is active: a run never works"}},
      {"first include name empty",
       [](CheckTest& t) { set_field_text(t.config.include_names[0], ""); },
       {"no include name: nothing is forwarded",
        "include name 2 (JOHN SMITH) is ignored: it comes after the empty entry 1"}},
      {"exclude names after a gap",
       [](CheckTest& t) {
         set_field_text(t.config.exclude_names[2], "BOT");
         set_field_text(t.config.exclude_names[9], "LAST");
       },
       {"exclude name 3 (BOT) is ignored: it comes after the empty entry 2",
        "exclude name 10 (LAST) is ignored: it comes after the empty entry 2"}},
  };
  const ConfigRecord base = config;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    config = base;
    disk.set_read_only("/FIDO/NETMAIL", false);
    if (disk.exists("/FIDO/MAILPAL.LOG")) {
      disk.set_read_only("/FIDO/MAILPAL.LOG", false);
      disk.remove("/FIDO/MAILPAL.LOG");
    }
    c.setup(*this);
    EXPECT_EQ(problems(), c.want);
  }
}

// The exit code tells whether anything was found, and the report lists it under Problems.
TEST_F(CheckTest, ProblemsGiveExitCodeOneAndEndTheReport) {
  set_field_text(config.active_days, "-------");
  set_field_text(config.include_names[0], "");
  write_config();
  EXPECT_EQ(run({"--check", "/Q"}), 1);
  EXPECT_TRUE(console.out_text.ends_with(
      "Runs              : never\n"
      "Last run          : none yet (no MAILPAL.TIM)\n"
      "Forwarded         : none recorded yet\n"
      "Problems          : 3\n"
      "  - no day is active: a run never works\n"
      "  - no include name: nothing is forwarded\n"
      "  - include name 2 (JOHN SMITH) is ignored: it comes after the empty entry 1\n"))
      << console.out_text;
}

// The file is found as a run finds it; one that is not there is reported as by a run.
TEST_F(CheckTest, ConfigurationIsFoundAsARunFindsIt) {
  write_config("/BBS/MY.CFG");
  env.set("MAILPAL", "C:\\BBS");
  EXPECT_EQ(run({"--check", "/C:MY.CFG"}), 0);
  EXPECT_TRUE(console.out_text.starts_with("Configuration file: /BBS/MY.CFG\n"))
      << console.out_text;

  console = FakeConsole();
  state = ForwarderState();
  disk.clear_events();
  EXPECT_EQ(run({"--check", "/C:OTHER.CFG"}), 1);
  EXPECT_EQ(console.out_text, "");
  EXPECT_EQ(console.err_text, "\xFE Can't find OTHER.CFG\n");
  EXPECT_TRUE(disk.events().empty());
}

// What the runs left is shown too: the last run's time and what the record of forwarded
// messages holds; --list shows the forwards themselves, oldest first.
TEST_F(CheckTest, TheLastRunAndTheForwardsAreShown) {
  write_config();
  write_timestamp();
  auto message = [](const std::string& from, const std::string& subject) {
    std::string m(kMessageHeaderSize, '\0');
    m.replace(0, from.size(), from);
    m.replace(36, 5, "Sysop");
    m.replace(72, subject.size(), subject);
    return m + "Hello\r" + '\0';
  };
  disk.add_file("/FIDO/NETMAIL/1.msg", message("Alice", "First"), local_time(1994, 8, 7, 9, 30, 0));
  disk.add_file("/FIDO/NETMAIL/2.msg", message("Bob", "Second"), local_time(1994, 8, 7, 9, 40, 0));
  ASSERT_EQ(run({"/Q"}), 0);

  clock.set_local(1994, 8, 7, 11, 0, 0);
  console = FakeConsole();
  state = ForwarderState();
  EXPECT_EQ(run({"--check"}), 0);
  EXPECT_NE(console.out_text.find("Last run          : Sun Aug 07 10:00:00 1994\n"
                                  "Forwarded         : 2 messages recorded since "
                                  "Sun Aug 07 10:00:00 1994\n"),
            std::string::npos)
      << console.out_text;

  console = FakeConsole();
  state = ForwarderState();
  disk.clear_events();
  EXPECT_EQ(run({"--list"}), 0);
  EXPECT_EQ(console.out_text,
            "Sun Aug 07 10:00:00 1994  message 1, copy 3, from Alice: First\n"
            "Sun Aug 07 10:00:00 1994  message 2, copy 4, from Bob: Second\n");
  EXPECT_TRUE(disk.events().empty());  // nothing run, nothing written
}

TEST_F(CheckTest, ListWithoutAForwardSaysSo) {
  write_config();
  EXPECT_EQ(run({"--list"}), 0);
  EXPECT_EQ(console.out_text, "\xFE No message forwarded yet\n");
}

// Long problems are broken into lines of at most 79 characters under their dash.
TEST_F(CheckTest, LongProblemsAreWrapped) {
  set_field_text(config.netmail_path, "C:\\FIDO\\A-RATHER-LONG-NAME\\NETMAIL");
  write_config();
  EXPECT_EQ(run({"--check"}), 1);
  const std::string problems = console.out_text.substr(console.out_text.find("  - "));
  EXPECT_EQ(problems,
            "  - the netmail folder /FIDO/a-rather-long-name/netmail does not exist: no copy\n"
            "    and no run timestamp can be written\n");
}

}  // namespace
}  // namespace mailpal
