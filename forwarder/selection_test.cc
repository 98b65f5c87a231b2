#include "forwarder/selection.h"

#include <gtest/gtest.h>

#include <string>

#include "common/config_record.h"
#include "common/text.h"
#include "forwarder/netmail_fixture.h"

namespace mailpal {
namespace {

using namespace std::string_literals;

class SelectionTest : public NetmailFixture {
 protected:
  SelectionTest() {
    ConfigRecord& c = config;
    set_field_text(c.include_names[1], "JOHN DOE");
    set_field_text(c.include_names[2], "M\x9ALLER");  // CP437 upper-case U umlaut
    set_field_text(c.include_names[3], std::string(36, 'A'));
    settle();
    take_mark();
  }
};

TEST_F(SelectionTest, ForwardsWatchedRecipientsFromSendersNotExcluded) {
  set_field_text(config.exclude_names[1], "JOHN");
  settle();
  const std::string own = "\x01PID: MAILPAL+ 3.40\rHi\r";
  struct Case {
    const char* what;
    std::string from, to, text;
    bool quiet;
    bool forwarded;
    std::string out;
  } const kCases[] = {
      {"recipient in other case", "Big John", "SysOp", "Hi\r", false, true,
       "\n\xFE Writing mail-pal copy 6\n"},
      {"recipient longer than the name", "Alice", "John Doe Jr", "Hi\r", false, false, ""},
      {"sender begins with an exclude name", "Johnny Walker", "Sysop", "Hi\r", false, false, ""},
      {"excluded sender to a name not watched", "Johnny Walker", "Nobody", "Hi\r", false, false,
       ""},
      {"our own copy to a name not watched", "Alice", "Nobody", own, false, false,
       "\xFE Message 5 created by mailpal ignored.\r"},
      {"our own copy to a watched name", "Alice", "Sysop", own, false, false,
       "\xFE Message 5 created by mailpal ignored.\r"},
      {"our own copy from an excluded sender", "Robot", "Sysop", own, false, false, ""},
      {"our own copy from an excluded sender to a name not watched", "Robot", "Nobody", own, false,
       false, "\xFE Message 5 created by mailpal ignored.\r"},
      {"our own copy, quiet", "Alice", "Nobody", own, true, false, ""},
      {"forward, quiet", "Alice", "Sysop", "Hi\r", true, true, ""},
      {"CP437 letters equal", "Alice", "M\x9Aller", "Hi\r", false, true,
       "\n\xFE Writing mail-pal copy 6\n"},
      {"CP437 letters in another case", "Alice", "m\x81ller", "Hi\r", false, false, ""},
      {"a recipient filling its field without NUL", "Alice", std::string(36, 'a'), "Hi\r", false,
       true, "\n\xFE Writing mail-pal copy 6\n"},
  };
  for (const auto& c : kCases) {
    state.options.quiet_mode = c.quiet;
    console.out_text.clear();
    std::string bytes = [&] {
      StoredMessage m;
      m.from = c.from;
      m.to = c.to.substr(0, 35);
      m.text = c.text;
      std::string b = m.bytes();
      if (c.to.size() == 36) b.replace(36, 36, c.to);
      return b;
    }();
    store("5.MSG", bytes);
    disk.remove("/FIDO/NETMAIL/6.MSG");
    EXPECT_TRUE(check_message(state, services, current, 5)) << c.what;
    EXPECT_EQ(has("6.MSG"), c.forwarded) << c.what;
    EXPECT_EQ(console.out_text, c.out) << c.what;
    EXPECT_EQ(disk.open_files(), 0) << c.what;
    EXPECT_FALSE(current.input) << c.what;
  }
}

TEST_F(SelectionTest, NotesTheFirstDestination) {
  struct Case {
    const char* what;
    std::string text;
    std::string note;
  } const kCases[] = {
      {"with a domain", "\x01MSGID: 1:100/10@fidonet 1\r\x01INTL 1:234/56 1:100/10\rHi\r",
       "* Originally to SysOp at 1:234/56.0@fidonet\r\r"},
      {"with a point", "\x01MSGID: 1:100/10@fidonet 1\r\x01TOPT 3\rHi\r",
       "* Originally to SysOp at 1:234/56.3@fidonet\r\r"},
      {"without a domain", "\x01INTL 1:234/56 3:100/10\rHi\r", "* Originally to 1:234/56.0\r\r"},
      {"without kludges", "Hi\r", "* Originally to 2:234/56.0\r\r"},
  };
  int16_t n = 1;
  for (const auto& c : kCases) {
    StoredMessage m;
    m.to = "SysOp";
    m.text = c.text;
    store(std::to_string(n) + ".MSG", m);
    ASSERT_TRUE(check_message(state, services, current, n)) << c.what;
    std::string copy = file(std::to_string(n + 1) + ".MSG");
    EXPECT_NE(copy.find("1994\r" + c.note + "Hi\r\0"s), std::string::npos) << c.what;
    n = static_cast<int16_t>(n + 2);
  }
}

// toUserName takes the deputy's name, cut to the 35 characters the field holds, and nothing of
// the recipient's name stays behind it; the note and the log name the deputy in full.
TEST_F(SelectionTest, TheDeputyNameFillsTheRecipientField) {
  struct Case {
    const char* what;
    std::string deputy, recipient;
  } const kCases[] = {
      {"a long deputy name is cut", "Jane Alexandra Doe-Wellington Smithers",  // 38 characters
       "A recipient with a long name here"},
      {"a short deputy name after a long recipient", "Jo", "Alexander Maximilian Recipient"},
  };
  open_run_log();
  int16_t n = 1;
  for (const auto& c : kCases) {
    set_field_text(config.deputy_name, c.deputy);
    set_field_text(config.include_names[0], ascii_upper(c.recipient));
    settle();
    StoredMessage m;
    m.to = c.recipient;
    store(std::to_string(n) + ".MSG", m);
    ASSERT_TRUE(check_message(state, services, current, n)) << c.what;
    std::string copy = file(std::to_string(n + 1) + ".MSG");
    EXPECT_EQ(copy.substr(36, 36), field(c.deputy.substr(0, 35), 36)) << c.what;
    EXPECT_NE(copy.find("* Message to my mailpal " + c.deputy + " at "), std::string::npos)
        << c.what;
    EXPECT_NE(log().find("Message from John Smith forwarded to " + c.deputy + "\n"),
              std::string::npos)
        << c.what;
    n = static_cast<int16_t>(n + 2);
  }
}

TEST_F(SelectionTest, WithLoggingDisabledTheCopyIsStillWritten) {
  open_run_log();
  state.log.logging_enabled = false;
  store("5.MSG", StoredMessage{});
  ASSERT_TRUE(check_message(state, services, current, 5));
  EXPECT_TRUE(has("6.MSG"));
  EXPECT_EQ(log(), "");
  EXPECT_TRUE(state.log.log_header_pending);
}

TEST_F(SelectionTest, AMessageThatCannotBeOpenedIsPassedOver) {
  store("5.MSG", StoredMessage{});
  disk.vanish_at_next_open("/FIDO/NETMAIL/5.MSG");
  EXPECT_TRUE(check_message(state, services, current, 5));
  EXPECT_EQ(console.err_text,
            "\n\xFE CAN'T OPEN THE NETMAIL /FIDO/NETMAIL/5.msg: No such file or directory\n");
  EXPECT_TRUE(state.passed_over);
}

}  // namespace
}  // namespace mailpal
