#include "forwarder/reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <string>

#include "common/config_record.h"
#include "forwarder/netmail_fixture.h"

namespace mailpal {
namespace {

using namespace std::string_literals;

class ReadMessageTest : public NetmailFixture {
 protected:
  ReadMessageTest() { take_mark(); }
  MessageRead read(int32_t n) { return read_message(state, services, current, n); }
};

// Zones, points, domain and own-copy mark as the kludge block gives them; the header's stored
// zone and point words (9 in every case) never count.
TEST_F(ReadMessageTest, DerivesZonesAndPointsFromTheKludges) {
  struct Case {
    const char* what;
    std::string text;
    int dest_zone, orig_zone, dest_point, orig_point;
    const char* domain;
    int16_t stored_dest_zone = 0, stored_orig_zone = 0;
  } const kCases[] = {
      // Without a zone anywhere the message is intrazone: the deputy's zone, 2.
      {"no kludges", std::string("Hi\r\0", 4), 2, 2, 0, 0, ""},
      // Tossers store intrazone netmail without INTL, the zones in the header's words.
      {"no kludges, zones in the header", "Hi\r", 3, 4, 0, 0, "", 3, 4},
      {"no kludges, only the destination zone stored", "Hi\r", 3, 3, 0, 0, "", 3, 0},
      {"no kludges, only the origin zone stored", "Hi\r", 4, 4, 0, 0, "", 0, 4},
      {"a negative stored zone is no zone", "Hi\r", 2, 2, 0, 0, "", -5, -5},
      {"MSGID without a zone, zones in the header", "\x01MSGID: 250/1 1a2b\rHi\r", 5, 5, 0, 0,
       "", 5, 5},
      {"the kludges win over the header", "\x01INTL 1:234/56 3:100/10\rHi\r", 1, 3, 0, 0, "", 5,
       6},
      {"MSGID without a zone, nothing stored", "\x01MSGID: 250/1 1a2b\rHi\r", 2, 2, 0, 0, ""},
      {"MSGID zone, destination zone from the header", "\x01MSGID: 3:100/10 1\rHi\r", 3, 3, 0, 0,
       "", 5, 6},
      {"MSGID only", "\x01MSGID: 3:100/10 1a2b3c4d\rHi\r", 3, 3, 0, 0, ""},
      {"INTL only", "\x01INTL 1:234/56 3:100/10\rHi\r", 1, 3, 0, 0, ""},
      {"both", "\x01INTL 1:234/56 3:100/10\r\x01MSGID: 3:100/10 1a2b3c4d\rHi\r", 1, 3, 0, 0, ""},
      {"MSGID zone 3, INTL origin 4", "\x01MSGID: 3:100/10 1\r\x01INTL 1:234/56 4:100/10\r", 1, 3,
       0, 0, ""},
      {"MSGID zone 0 falls back to INTL", "\x01MSGID: 0:100/10 1\r\x01INTL 1:2/3 4:5/6\r", 1, 4, 0,
       0, ""},
      {"INTL destination only gives both", "\x01INTL 2:234/56\rHi\r", 2, 2, 0, 0, ""},
      {"INTL without a complete first address", "\x01INTL 1:234 3:100/10\rHi\r", 1, 1, 0, 0, ""},
      {"FMPT and TOPT",
       "\x01"
       "FMPT 4\r\x01TOPT 12\rHi\r",
       2, 2, 12, 4, ""},
      {"later lines overwrite", "\x01TOPT 1\r\x01TOPT 2\r\x01MSGID: 5:1/1 1\r\x01MSGID: 6:1/1 1\r",
       6, 6, 2, 0, ""},
      {"domain after @", "\x01MSGID: 2:5020/1@fidonet 5f3c2a10\r", 2, 2, 0, 0, "fidonet"},
      {"domain after @ and blanks", "\x01MSGID: 2:5020/1@  fidonet.org 1\r", 2, 2, 0, 0,
       "fidonet.org"},
      {"@ with nothing after it", "\x01MSGID: 2:5020/1@\r", 2, 2, 0, 0, ""},
      {"the word after the first @", "\x01MSGID: 2:5020/1@fido@net\tx 1\r", 2, 2, 0, 0, "fido@net"},
      {"a later MSGID without @ keeps the domain",
       "\x01MSGID: 1:1/1@fidonet 1\r\x01MSGID: 4:1/1 2\r", 4, 4, 0, 0, "fidonet"},
      {"INTL destination zone 0 keeps the MSGID zone",
       "\x01MSGID: 3:100/10 1\r\x01INTL 0:234/56 4:100/10\r", 3, 3, 0, 0, ""},
      {"domain cut to 28", "\x01MSGID: 1:1/1@" + std::string(40, 'd') + " 1\r", 1, 1, 0, 0,
       "dddddddddddddddddddddddddddd"},
      {"no blank after the keyword", "\x01TOPT7\r\x01MSGID:2:1/1 1\r", 2, 2, 7, 0, ""},
      {"unreadable number leaves it", "\x01TOPT x\r\x01MSGID: ?\r", 2, 2, 0, 0, ""},
      {"lower-case keyword is no kludge", "\x01msgid: 3:1/1 1\r\x01topt 5\r", 2, 2, 0, 0, ""},
      {"kludges after the first line are text", "Hi\r\x01MSGID: 3:1/1 1\r\x01TOPT 5\r", 2, 2, 0, 0,
       ""},
  };
  for (const auto& c : kCases) {
    StoredMessage m;
    m.text = c.text;
    m.dest_zone = c.stored_dest_zone;
    m.orig_zone = c.stored_orig_zone;
    store("5.MSG", m);
    ASSERT_EQ(read(5), MessageRead::kNew) << c.what;
    const MessageHeader& h = current.header;
    EXPECT_EQ(h.destZone, c.dest_zone) << c.what;
    EXPECT_EQ(h.origZone, c.orig_zone) << c.what;
    EXPECT_EQ(h.destPoint, c.dest_point) << c.what;
    EXPECT_EQ(h.origPoint, c.orig_point) << c.what;
    EXPECT_EQ(current.origin_domain, c.domain) << c.what;
    EXPECT_EQ(h.origNet, 100) << c.what;
    EXPECT_EQ(h.destNode, 56) << c.what;
    current.input.reset();
  }
}

TEST_F(ReadMessageTest, MarksOnlyOurOwnPidAtTheTop) {
  struct Case {
    std::string text;
    bool own;
  } const kCases[] = {
      {"\x01PID: MAILPAL+ 3.40\rHi\r", true},  {"\x01MSGID: 1:1/1 1\r\r\x01PID: MAILPAL\r", true},
      {"\x01PID: MAILPALER\rHi\r", true},      {"\x01pid: mailpal+ 3.40\rHi\r", false},
      {"\x01PID: GoldED+ 1.1.5\rHi\r", false}, {"Hi\r\x01PID: MAILPAL+ 3.40\r", false},
  };
  for (const auto& c : kCases) {
    StoredMessage m;
    m.text = c.text;
    store("5.MSG", m);
    ASSERT_EQ(read(5), MessageRead::kNew);
    EXPECT_EQ(current.own_copy, c.own) << c.text;
    current.input.reset();
  }
}

// A message as Linux FidoNet software stores it: lower-case name, LF bytes mixed in, kludges of
// many kinds and empty lines in the block, SEEN-BY and PATH further down, a final NUL.
TEST_F(ReadMessageTest, LeavesTheFirstTextLineAfterTheKludgeBlock) {
  StoredMessage m;
  m.text =
      "\r\n\x01MSGID: 2:5020/1@fidonet 5f3c2a10\r\n\x01REPLY: 2:5020/2 5f3c0000\r\n"
      "\x01"
      "CHRS: CP866 2\r\n\r\n\x01INTL 2:240/1 2:5020/1\r\x01"
      "FMPT 3\r\x01TOPT 1\r\n\r\n"
      "Hello Sysop,\r\n\r\nsee you.\r\nSEEN-BY: 5020/1\r\x01PATH: 5020/1\r\n\0"s;
  store("42.msg", m);
  ASSERT_EQ(read(42), MessageRead::kNew);
  CurrentMessage& cur = current;
  EXPECT_EQ(cur.text_line, "Hello Sysop,");
  EXPECT_EQ(cur.text_line_end, LineEnd::kCr);
  EXPECT_EQ(cur.header.destZone, 2);
  EXPECT_EQ(cur.header.origZone, 2);
  EXPECT_EQ(cur.header.origPoint, 3);
  EXPECT_EQ(cur.header.destPoint, 1);
  EXPECT_EQ(cur.origin_domain, "fidonet");
  const char* kRest[] = {"", "see you.", "SEEN-BY: 5020/1", "\x01PATH: 5020/1"};
  for (const char* line : kRest) {
    ASSERT_EQ(read_text_line(cur, false), LineRead::kEndedByCr);
    EXPECT_EQ(cur.text_line, line);
  }
  EXPECT_EQ(read_text_line(cur, false), LineRead::kStopped);
  EXPECT_EQ(cur.text_line, "");
  EXPECT_EQ(cur.text_line_end, LineEnd::kEndOfText);
}

TEST_F(ReadMessageTest, ATextOfOnlyKludgesEndsTheScanAtTheEnd) {
  StoredMessage m;
  m.text = std::string("\x01MSGID: 3:100/10 1\r\0", 20);
  store("5.MSG", m);
  ASSERT_EQ(read(5), MessageRead::kNew);
  EXPECT_EQ(current.text_line, "");
  EXPECT_EQ(current.text_line_end, LineEnd::kEndOfText);
  EXPECT_EQ(current.header.origZone, 3);
}

TEST_F(ReadMessageTest, TakesOnlyMessagesFromThePreviousRunUpToTheMark) {
  struct Case {
    const char* what;
    FileTime t;
    MessageRead result;
  } const kCases[] = {
      {"equal to the previous run", at(9, 0, 0), MessageRead::kNew},
      {"a nanosecond earlier", at(8, 59, 59, 999999999), MessageRead::kOld},
      {"just before the mark", at(9, 59, 59, 999999999), MessageRead::kNew},
      {"equal to the mark", at(10, 0, 0), MessageRead::kOld},
      {"after the mark", at(10, 0, 1), MessageRead::kOld},
  };
  for (const auto& c : kCases) {
    StoredMessage m;
    m.text = "\x01PID: MAILPAL+ 3.40\rHi\r";
    store("1.MSG", m);  // a copy of ours, read as new: own_copy set
    ASSERT_EQ(read(1), MessageRead::kNew);
    current.input.reset();
    StoredMessage other;
    other.to = "Somebody";
    store("2.MSG", other, c.t);
    EXPECT_EQ(read(2), c.result) << c.what;
    if (c.result == MessageRead::kOld) {
      // Nothing of the message was taken; the mark of the last message read survives.
      EXPECT_TRUE(current.own_copy) << c.what;
      EXPECT_EQ(field_text(current.header.toUserName), "Sysop") << c.what;
    } else {
      EXPECT_FALSE(current.own_copy) << c.what;
      EXPECT_EQ(field_text(current.header.toUserName), "Somebody") << c.what;
    }
    current.input.reset();
    EXPECT_EQ(disk.open_files(), 0) << c.what;
  }
}

TEST_F(ReadMessageTest, AShortFileReadsTheMissingHeaderBytesAsZero) {
  StoredMessage full;
  full.text = "\x01MSGID: 3:100/10@fidonet 1\r\x01PID: MAILPAL+ 3.40\rHi\r";
  store("1.MSG", full);
  ASSERT_EQ(read(1), MessageRead::kNew);
  current.input.reset();

  std::string bytes = field("Robot", 36) + field("Sysop", 36) + "Subj";  // 76 bytes
  store("2.MSG", bytes);
  ASSERT_EQ(read(2), MessageRead::kNew);
  const CurrentMessage& cur = current;
  EXPECT_EQ(field_text(cur.header.fromUserName), "Robot");
  EXPECT_EQ(field_text(cur.header.subject), "Subj");
  EXPECT_EQ(cur.header.origNet, 0);
  EXPECT_EQ(cur.header.Attribute, 0);
  EXPECT_EQ(cur.header.replyTo, 0);
  EXPECT_EQ(cur.origin_domain, "");
  EXPECT_FALSE(cur.own_copy);
  EXPECT_EQ(cur.text_line, "");
  EXPECT_EQ(cur.text_line_end, LineEnd::kEndOfText);
}

// A message that cannot be read is reported by its host path with the system's reason and
// passed over; one that is there is held back at the time known of it, so the timestamp stays
// at or before it. A name no longer there is shown as a new file of that name would be.
TEST_F(ReadMessageTest, ErrorsAreReportedWithTheSystemsReasonAndPassOver) {
  const std::string path = "/FIDO/NETMAIL/4.MSG";
  const std::string gone = "/FIDO/NETMAIL/4.msg";
  struct Case {
    const char* what;
    std::function<void()> fault;
    std::string err;
    std::optional<FileTime> held;
  } const kCases[] = {
      {"not there", [&] { disk.remove("/FIDO/NETMAIL/4.MSG"); },
       "\n\xFE CAN'T OPEN THE NETMAIL " + gone + ": No such file or directory\n", std::nullopt},
      // The file's time is looked at before the open, so a time that cannot be read fails as
      // the open would, and nothing is known of the message's time.
      {"no time", [&] { disk.inject(FakeDisk::Op::kMtime, EIO); },
       "\n\xFE CAN'T OPEN THE NETMAIL " + path + ": Input/output error\n", at(9, 0, 0)},
      {"no time once open", [&] { disk.inject(FakeDisk::Op::kOpenFileMtime, EIO); },
       "\n\xFE CAN'T READ FILE STATUS " + path + ": Input/output error\n", at(9, 30, 0)},
      {"not to be opened", [&] { disk.inject(FakeDisk::Op::kOpenRead, EACCES); },
       "\n\xFE CAN'T OPEN THE NETMAIL " + path + ": Permission denied\n", at(9, 30, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    console.err_text.clear();
    state.passed_over = false;
    state.held_back.reset();
    store("4.MSG", StoredMessage{});
    c.fault();
    EXPECT_EQ(read(4), MessageRead::kPassedOver);
    EXPECT_EQ(console.err_text, c.err);
    EXPECT_TRUE(state.passed_over);
    EXPECT_EQ(state.held_back, c.held);
    EXPECT_EQ(disk.open_files(), 0);
    EXPECT_EQ(console.out_text, "");
  }
}

TEST_F(ReadMessageTest, AMessageOpenedAsNumberNotAsSpelled) {
  store("12.msg", StoredMessage{});
  EXPECT_EQ(read(12), MessageRead::kNew);
}

class TextLineTest : public NetmailFixture {
 protected:
  // Reads text (without a header) from the start.
  CurrentMessage& open_text(std::string_view text) {
    store("1.MSG", text);
    auto f = disk.open("/FIDO/NETMAIL/1.MSG", OpenMode::kRead);
    current.input = std::make_unique<ByteReader>(std::move(*f));
    return current;
  }
  CurrentMessage current;
};

TEST_F(TextLineTest, DropsLfAndSkipsEmptyLinesOnlyWhenAsked) {
  CurrentMessage& c = open_text(std::string("a\n\rb\r\r\n\rc\xFF\r", 11));
  ASSERT_EQ(read_text_line(c, false), LineRead::kEndedByCr);
  EXPECT_EQ(c.text_line, "a");
  ASSERT_EQ(read_text_line(c, true), LineRead::kEndedByCr);
  EXPECT_EQ(c.text_line, "b");
  ASSERT_EQ(read_text_line(c, false), LineRead::kEndedByCr);
  EXPECT_EQ(c.text_line, "");
  ASSERT_EQ(read_text_line(c, true), LineRead::kEndedByCr);
  EXPECT_EQ(c.text_line, "c\xFF");  // 0xFF is text, not the end
  EXPECT_EQ(read_text_line(c, false), LineRead::kStopped);
}

TEST_F(TextLineTest, TheNulEndsTheText) {
  CurrentMessage& c = open_text(std::string("a\rtail\0junk\rmore\r", 17));
  ASSERT_EQ(read_text_line(c, false), LineRead::kEndedByCr);
  EXPECT_EQ(read_text_line(c, false), LineRead::kStopped);
  EXPECT_EQ(c.text_line, "tail");
  EXPECT_EQ(c.text_line_end, LineEnd::kEndOfText);
  EXPECT_EQ(read_text_line(c, false), LineRead::kStopped);  // nothing after the NUL is text
  EXPECT_EQ(c.text_line, "");
}

TEST_F(TextLineTest, TheLineBufferHolds2047Bytes) {
  struct Case {
    size_t chars;
    LineRead result;
    LineEnd end;
    size_t kept;
  } const kCases[] = {
      {2045, LineRead::kEndedByCr, LineEnd::kCr, 2045},
      {2046, LineRead::kStopped, LineEnd::kCr, 2046},  // its CR is the 2047th byte
      {2047, LineRead::kStopped, LineEnd::kLimit, 2047},
      {5000, LineRead::kStopped, LineEnd::kLimit, 2047},
  };
  for (const auto& c : kCases) {
    CurrentMessage& cur = open_text(std::string(c.chars, 'x') + "\rnext\r");
    EXPECT_EQ(read_text_line(cur, false), c.result) << c.chars;
    EXPECT_EQ(cur.text_line_end, c.end) << c.chars;
    EXPECT_EQ(cur.text_line.size(), c.kept) << c.chars;
    cur.input.reset();
    cur.text_ended = false;
  }
}

}  // namespace
}  // namespace mailpal
