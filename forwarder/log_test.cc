#include "forwarder/log.h"

#include <gtest/gtest.h>

#include "forwarder/run_fixture.h"
#include "forwarder/startup.h"

namespace mailpal {
namespace {

constexpr std::string_view kLogPath = "/FIDO/MAILPAL.LOG";

class LogTest : public RunFixture {
 protected:
  void start(std::vector<std::string> args = {"/Q"}) {
    write_config();
    ASSERT_EQ(start_up(args, state, services), std::nullopt);
    console = FakeConsole();
  }
  std::string log() const { return disk.read_file(kLogPath).value_or("<no log>"); }
};

TEST_F(LogTest, HeaderCarriesTheDateOfOpening) {
  struct Case {
    int year, month, day;
    std::string header;
  };
  const Case kCases[] = {
      {1994, 8, 7, "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n"},
      {2000, 1, 3, "\n----------  Mon 03 Jan 00, MAILPAL+ 3.40\n"},
      {2039, 12, 31, "\n----------  Sat 31 Dec 39, MAILPAL+ 3.40\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    clock.set_local(c.year, c.month, c.day, 10, 0, 0);
    ForwarderState s;
    open_log(s, services);
    EXPECT_EQ(s.log.log_header, c.header);
    EXPECT_EQ(s.log.log_header.size(), 42u);
    EXPECT_TRUE(s.log.log_header_pending);
    close_log(s);
  }
}

TEST_F(LogTest, MissingLogIsCreatedEmptyAndGetsNothingWithoutALine) {
  start({});
  open_log(state, services);
  EXPECT_EQ(console.out_text, "\xFE Opening logfile...\n");
  EXPECT_TRUE(state.log.logging_enabled);
  close_log(state);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(disk.open_files(), 0);
}

TEST_F(LogTest, OneHeaderPerRunThenOneLinePerForward) {
  disk.add_file(kLogPath, "earlier\n");
  start();
  open_log(state, services);
  EXPECT_EQ(console.all_text, "");
  clock.set_local(1994, 8, 7, 15, 30, 12);
  write_log_line(state, services, "Message from John Smith forwarded to Jane Doe");
  EXPECT_FALSE(state.log.log_header_pending);
  clock.set_local(1994, 8, 7, 15, 30, 13);
  write_log_line(state, services, "Message from Big John forwarded to Jane Doe");
  close_log(state);

  // A second run on the same day adds another header.
  ForwarderState second;
  ASSERT_EQ(start_up({"/Q"}, second, services), std::nullopt);
  open_log(second, services);
  write_log_line(second, services, "Message from Sam forwarded to Jane Doe");
  close_log(second);

  EXPECT_EQ(log(),
            "earlier\n"
            "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n"
            "+ 15:30:12  Message from John Smith forwarded to Jane Doe\n"
            "+ 15:30:13  Message from Big John forwarded to Jane Doe\n"
            "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n"
            "+ 15:30:13  Message from Sam forwarded to Jane Doe\n");
}

TEST_F(LogTest, ARunPastMidnightKeepsTheDateOfOpening) {
  clock.set_local(1994, 8, 6, 23, 59, 58);
  start();
  open_log(state, services);
  clock.advance_seconds(5);
  write_log_line(state, services, "Message from A forwarded to B");
  close_log(state);
  EXPECT_EQ(log(),
            "\n----------  Sat 06 Aug 94, MAILPAL+ 3.40\n"
            "+ 00:00:03  Message from A forwarded to B\n");
}

TEST_F(LogTest, UnwritableLogDisablesLoggingAndIsLeftUntouched) {
  struct Case {
    std::string name;
    std::function<void(FakeDisk&, ConfigRecord&)> setup;
  };
  const Case kCases[] = {
      {"read-only",
       [](FakeDisk& d, ConfigRecord&) {
         d.add_file(kLogPath, "old lines\n");
         d.set_read_only(kLogPath);
       }},
      {"missing folder",
       [](FakeDisk&, ConfigRecord& c) { set_field_text(c.logging_file, "C:\\NOWHERE\\M.LOG"); }},
      {"empty path", [](FakeDisk&, ConfigRecord& c) { set_field_text(c.logging_file, ""); }},
      {"a folder", [](FakeDisk& d, ConfigRecord&) { d.add_folder(kLogPath); }},
      {"cannot be opened for appending",
       [](FakeDisk& d, ConfigRecord&) {
         d.add_file(kLogPath, "old lines\n");
         d.inject(FakeDisk::Op::kCreate, EACCES, 1, "C:\\FIDO\\MAILPAL.LOG");
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeDisk d(std::function<FileTime()>([this] { return clock.now(); }));
    ConfigRecord cfg = config;
    c.setup(d, cfg);
    auto bytes = encode_config(cfg);
    d.add_file("/MAILPAL.CFG", std::string(reinterpret_cast<const char*>(bytes.data()), 1136));
    FakeConsole out;
    Services s{d, clock, out, env};
    ForwarderState st;
    ASSERT_EQ(start_up({"/Q"}, st, s), std::nullopt);
    d.clear_events();
    open_log(st, s);
    EXPECT_EQ(out.out_text, "");
    EXPECT_EQ(out.err_text, "\xFE Error can't access logfile!\n\xFE Logging will be disabled\n");
    EXPECT_FALSE(st.log.logging_enabled);
    EXPECT_TRUE(st.log.log_header_pending);
    EXPECT_EQ(st.log.log_header, "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n");
    close_log(st);
    EXPECT_TRUE(d.events_of(FakeDisk::Event::Kind::kAppended).empty());
    EXPECT_TRUE(d.events_of(FakeDisk::Event::Kind::kTruncated).empty());
    if (d.read_file(kLogPath) && !d.is_folder(kLogPath)) {
      EXPECT_EQ(d.read_file(kLogPath), "old lines\n");
    }
    EXPECT_EQ(d.open_files(), 0);
  }
}

TEST_F(LogTest, QuietModeWritesTheSameLog) {
  std::string logs[2];
  for (int quiet = 0; quiet < 2; ++quiet) {
    FakeDisk d(std::function<FileTime()>([this] { return clock.now(); }));
    d.add_folder("/FIDO");
    auto bytes = encode_config(config);
    d.add_file("/MAILPAL.CFG", std::string(reinterpret_cast<const char*>(bytes.data()), 1136));
    FakeConsole out;
    Services s{d, clock, out, env};
    ForwarderState st;
    ASSERT_EQ(start_up(quiet ? std::vector<std::string>{"/Q"} : std::vector<std::string>{}, st, s),
              std::nullopt);
    open_log(st, s);
    write_log_line(st, s, "Message from A forwarded to B");
    close_log(st);
    logs[quiet] = d.read_file(kLogPath).value_or("");
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_NE(logs[0], "");
}

}  // namespace
}  // namespace mailpal
