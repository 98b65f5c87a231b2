#include "forwarder/copy_writer.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <csignal>
#include <string>

#include "common/config_record.h"
#include "forwarder/netmail_fixture.h"
#include "forwarder/selection.h"

namespace mailpal {
namespace {

using namespace std::string_literals;

class CopyWriterTest : public NetmailFixture {
 protected:
  CopyWriterTest() { take_mark(); }
  bool forward(int32_t n) { return check_message(state, services, current, n); }
  // The copy's text after the three notes: its body and final NUL.
  std::string body_of(std::string_view name) {
    std::string copy = file(name);
    size_t note = copy.find("* Originally to ");
    if (note == std::string::npos) return "<no note>";
    return copy.substr(copy.find("\r\r", note) + 2);
  }
  // Everything in the folder, hidden files included, but the MSGID serials' file.
  std::vector<std::string> folder() const { return without_serial_file(disk.list(kFolder)); }
  // A first run in this folder: no serial given before, so the serial is the time.
  void forget_serials() {
    disk.remove(state.netmail.serial_file());
    state.netmail = NetmailFolder(state.settings.netmail.dos);
  }
  std::string last_copy() const {
    return std::to_string(state.netmail.placed_copies().back()) + ".MSG";
  }
  // The serial of the copy, as its MSGID line shows it.
  std::string serial_of(std::string_view name) {
    std::string copy = file(name);
    size_t end = copy.find('\r', 190);
    return copy.substr(end - 8, 8);
  }
};

TEST_F(CopyWriterTest, WritesTheWholeCopyByteForByte) {
  open_run_log();
  StoredMessage m;
  m.attribute = 0x0111;  // Private, Local, FileAttached
  m.text =
      "\x01MSGID: 3:100/10@fidonet 1a2b3c4d\r\n\x01REPLY: 3:100/1 11111111\r"
      "\x01INTL 1:234/56 3:100/10\r\x01"
      "FMPT 4\r\x01TOPT 2\r\r\n"
      "Hello,\r\n\rline two\r\x01PATH: 100/10\rlast without CR\0"s;
  store("5.MSG", m);
  ASSERT_TRUE(forward(5));

  std::string expected = field("John Smith", 36) + field("Jane Doe", 36) + field("Meeting", 72) +
                         field("07 Aug 94  10:00:00", 20) +
                         "\x00\x00"s  // timesRead
                         "\x88\x13"s  // destNode 5000
                         "\x0A\x00"s  // origNode 10
                         "\x00\x00"s  // cost
                         "\x64\x00"s  // origNet 100
                         "\xF0\x00"s  // destNet 240
                         "\x02\x00"s  // destZone 2
                         "\x03\x00"s  // origZone 3, from the MSGID
                         "\x07\x00"s  // destPoint 7
                         "\x04\x00"s  // origPoint 4, from the FMPT
                         "\x34\x12"s  // replyTo as read
                         "\x92\x00"s  // Crash | Kill from the configuration, plus FileAttached
                         "\x78\x56"s  // nextReply as read
                         "\x01MSGID: 3:100/10@fidonet 2e44b0a0\r"
                         "\x01PID: MAILPAL+ 3.40\r"
                         "\x01INTL 2:240/5000 3:100/10\r"
                         "\x01TOPT 7\r"
                         "\x01"
                         "FMPT 4\r"
                         "* Message to my mailpal Jane Doe at 2:240/5000.7@fidonet\r"
                         "* Forwarded on Sun Aug 07 10:00:00 1994\r"
                         "* Originally to Sysop at 1:234/56.2@fidonet\r\r"
                         "Hello,\r\rline two\r\x01PATH: 100/10\rlast without CR\r"
                         "\0"s;
  EXPECT_EQ(file("6.MSG"), expected);
  // A new name is lower case, as the tossers on Linux look for it.
  EXPECT_EQ(folder(), (std::vector<std::string>{"5.MSG", "6.msg"}));
  EXPECT_EQ(console.out_text, "\n\xFE Writing mail-pal copy 6\n");
  EXPECT_EQ(console.err_text, "");
  EXPECT_EQ(log(),
            "\n----------  Sun 07 Aug 94, MAILPAL+ 3.40\n"
            "+ 10:00:00  Message from John Smith forwarded to Jane Doe\n");
  EXPECT_EQ(disk.open_files(), 1);  // the log only
  EXPECT_EQ(file("5.MSG"), m.bytes());
}

TEST_F(CopyWriterTest, CopiesTheTextWhole) {
  const std::string long_line(5000, 'L');
  struct Case {
    const char* what;
    std::string text;
    std::string body;
  } const kCases[] = {
      {"only kludges", "\x01MSGID: 3:100/10 1\r\0"s, "\r\0"s},
      {"no text at all", "", "\r\0"s},
      {"a last line without CR before the NUL", "a\rb\0"s, "a\rb\r\0"s},
      {"a last line without CR at the end of the file", "a\r\rb", "a\r\rb\r\0"s},
      {"the first line without CR", "\x01MSGID: 1:1/1 1\rOnly\0"s, "Only\r\0"s},
      {"a text ending in CR and NUL", "a\rb\r\0"s, "a\rb\r\0"s},
      {"nothing after the NUL", "a\r\0junk\rmore\r"s, "a\r\0"s},
      {"LF dropped, empty lines kept", "\n\ra\n\r\n\r\rb\r\n\0"s, "a\r\r\rb\r\0"s},
      {"a long body line", "a\r" + long_line + "\rb\r\0"s, "a\r" + long_line + "\rb\r\0"s},
      {"a long first line", long_line + "\rb\r\0"s, long_line + "\rb\r\0"s},
      {"a long last line without CR", "a\r" + long_line, "a\r" + long_line + "\r\0"s},
      {"a long first line without CR", long_line + "\0"s, long_line + "\r\0"s},
      {"a first line of 2046", std::string(2046, 'x') + "\rb\r",
       std::string(2046, 'x') + "\rb\r\0"s},
      {"a first line of 2047", std::string(2047, 'x') + "\rb\r",
       std::string(2047, 'x') + "\rb\r\0"s},
      {"a long kludge at the top", "\x01" + long_line + "\rb\r", "\x01" + long_line + "\rb\r\0"s},
      {"0xFF is text", "\xFF\xFE\r\0"s, "\xFF\xFE\r\0"s},
      {"LFs after a last line without CR", "a\rb\n\n", "a\rb\r\0"s},
      {"CR LF at the end", "a\rb\r\n", "a\rb\r\0"s},
      // The text is read in blocks of 8 KiB: what ends a line or the text may come blocks later.
      {"blocks of LFs after a last line without CR", "a\rb" + std::string(20000, '\n'),
       "a\rb\r\0"s},
      {"blocks of LFs after a last CR", "a\rb\r" + std::string(20000, '\n'), "a\rb\r\0"s},
      {"the NUL some blocks on",
       "a\r" + std::string(9000, 'y') + "\r\n" + std::string(9000, 'z') + "\0junk\r"s,
       "a\r" + std::string(9000, 'y') + "\r" + std::string(9000, 'z') + "\r\0"s},
  };
  int16_t n = 1;
  for (const auto& c : kCases) {
    StoredMessage m;
    m.text = c.text;
    store(std::to_string(n) + ".MSG", m);
    ASSERT_TRUE(forward(n)) << c.what;
    EXPECT_EQ(body_of(std::to_string(n + 1) + ".MSG"), c.body) << c.what;
    n = static_cast<int16_t>(n + 2);
  }
}

TEST_F(CopyWriterTest, StreamsAMessageOfAMegabyte) {
  std::string body;
  for (int i = 0; body.size() < (1 << 20); ++i) body += "line " + std::to_string(i) + "\r\n";
  StoredMessage m;
  m.text = "\x01MSGID: 3:100/10 1\r" + body + '\0';
  store("5.MSG", m);
  ASSERT_TRUE(forward(5));
  std::string expected;
  for (char c : body) {
    if (c != '\n') expected += c;
  }
  std::string copied = body_of("6.MSG");
  EXPECT_EQ(copied.size(), expected.size() + 1);
  EXPECT_TRUE(copied == expected + '\0');
}

TEST_F(CopyWriterTest, WritesTheConfiguredAttributeAndOptionalKludges) {
  struct Case {
    const char* what;
    uint16_t attribute;
    FidoAddress deputy;
    std::string text;
    uint16_t copy_attribute;
    std::string kludges;
  } const kCases[] = {
      {"plain",
       0x0001,
       {2, 240, 5000, 0},
       "Hi\r",
       0x0082,
       "\x01MSGID: 2:100/10 2e44b0a0\r\x01PID: MAILPAL+ 3.40\r\x01INTL 2:240/5000 2:100/10\r"},
      {"file attach kept, other bits dropped",
       0xFFFF,
       {2, 240, 5000, 0},
       "\x01MSGID: 3:100/10 1\rHi\r",
       0x0092,
       "\x01MSGID: 3:100/10 2e44b0a0\r\x01PID: MAILPAL+ 3.40\r\x01INTL 2:240/5000 3:100/10\r"},
      {"deputy point and origin point",
       0x0000,
       {2, 240, 5000, 5},
       "\x01"
       "FMPT 9\r\x01INTL 1:2/3 4:100/10\rHi\r",
       0x0082,
       "\x01MSGID: 4:100/10 2e44b0a0\r\x01PID: MAILPAL+ 3.40\r\x01INTL 2:240/5000 4:100/10\r"
       "\x01TOPT 5\r\x01"
       "FMPT 9\r"},
  };
  int16_t n = 1;
  for (const auto& c : kCases) {
    forget_serials();
    state.settings.deputy_address = c.deputy;
    StoredMessage m;
    m.attribute = c.attribute;
    m.text = c.text;
    store(std::to_string(n) + ".MSG", m);
    ASSERT_TRUE(forward(n)) << c.what;
    std::string copy = file(std::to_string(n + 1) + ".MSG");
    EXPECT_EQ(copy.substr(186, 2), le16(c.copy_attribute)) << c.what;
    EXPECT_EQ(copy.substr(190, c.kludges.size()), c.kludges) << c.what;
    EXPECT_EQ(copy.substr(190 + c.kludges.size(), 24), "* Message to my mailpal ") << c.what;
    n = static_cast<int16_t>(n + 2);
  }
}

// The original's charset labels (CHRS, CODEPAGE) from the kludge lines at its top go into the
// copy's kludge block after the copy's own, the first of each kind; every other kludge of the
// original is left out as before, and the text's bytes are copied unchanged.
TEST_F(CopyWriterTest, CarriesTheCharsetKludgesOfTheOriginal) {
  struct Case {
    const char* what;
    std::string text;
    std::string copy_text;  // everything after the header
  };
  const std::string notes =
      "* Message to my mailpal Jane Doe at 2:240/5000.7@fidonet\r"
      "* Forwarded on Sun Aug 07 10:00:00 1994\r";
  const Case kCases[] = {
      {"CP866, with CODEPAGE after another kludge",
       "\x01MSGID: 2:5020/1 12345678\r\x01"
       "CHRS: CP866 2\r\x01REPLY: 2:5020/2 1\r\x01"
       "CODEPAGE: 866\r\x8F\xE0\xA8\xA2\xA5\xE2!\r\0"s,
       "\x01MSGID: 2:100/10 2e44b0a0\r\x01PID: MAILPAL+ 3.40\r\x01INTL 2:240/5000 2:100/10\r"
       "\x01TOPT 7\r\x01"
       "CHRS: CP866 2\r\x01"
       "CODEPAGE: 866\r" +
           notes + "* Originally to 2:234/56.0\r\r\x8F\xE0\xA8\xA2\xA5\xE2!\r\0"s},
      {"UTF-8 before the MSGID",
       "\x01"
       "CHRS: UTF-8 4\r\x01MSGID: 3:100/10@fidonet 1\rGr\xC3\xBC\xC3\x9F\xC3\xA9 \xE2\x82\xAC\r\0"s,
       "\x01MSGID: 3:100/10@fidonet 2e44b0a0\r\x01PID: MAILPAL+ 3.40\r"
       "\x01INTL 2:240/5000 3:100/10\r\x01TOPT 7\r\x01"
       "CHRS: UTF-8 4\r" +
           notes +
           "* Originally to Sysop at 3:234/56.0@fidonet\r\r"
           "Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xE2\x82\xAC\r\0"s},
      {"the first CHRS counts; lower case and one in the body are no label",
       "\x01"
       "CHRS: CP866 2\r\x01"
       "CHRS: LATIN-1 2\r\x01"
       "chrs: IBMPC 2\rText\r\x01"
       "CHRS: UTF-8 4\r\0"s,
       "\x01MSGID: 2:100/10 2e44b0a0\r\x01PID: MAILPAL+ 3.40\r\x01INTL 2:240/5000 2:100/10\r"
       "\x01TOPT 7\r\x01"
       "CHRS: CP866 2\r" +
           notes + "* Originally to 2:234/56.0\r\rText\r\x01" + "CHRS: UTF-8 4\r\0"s},
  };
  int16_t n = 1;
  for (const auto& c : kCases) {
    forget_serials();
    SCOPED_TRACE(c.what);
    StoredMessage m;
    m.text = c.text;
    store(std::to_string(n) + ".MSG", m);
    ASSERT_TRUE(forward(n));
    EXPECT_EQ(file(std::to_string(n + 1) + ".MSG").substr(kMessageHeaderSize), c.copy_text);
    n = static_cast<int16_t>(n + 2);
  }
}

// A tosser that checks netmail for dupes by MSGID keeps one message of each serial: every copy
// has one of its own, in one second and in runs that follow each other within it.
TEST_F(CopyWriterTest, EveryCopyHasASerialOfItsOwnAcrossRuns) {
  constexpr int kCopies = 1500;  // more than one reservation of serials
  std::set<std::string> serials;
  for (int i = 1; i <= kCopies; ++i) {
    store(std::to_string(i) + ".MSG", StoredMessage{});
    ASSERT_TRUE(forward(i));
    serials.insert(serial_of(last_copy()));
  }
  EXPECT_EQ(serials.size(), static_cast<size_t>(kCopies));
  EXPECT_EQ(*serials.begin(), "2e44b0a0");  // the time, as the first serial
  ASSERT_TRUE(state.netmail.save_msgid_serial(disk).ok());

  // The next run, in the same second: it goes on above the last serial, not from the time.
  state.netmail = NetmailFolder(state.settings.netmail.dos);
  take_mark();
  store("5000.MSG", StoredMessage{});
  ASSERT_TRUE(forward(5000));
  char want[16];
  std::snprintf(want, sizeof want, "%08x", 0x2e44b0a0u + kCopies);
  EXPECT_EQ(serial_of(last_copy()), want);

  // A run killed before it could record its last serial: the reservation keeps the next run
  // above every serial it gave.
  state.netmail = NetmailFolder(state.settings.netmail.dos);
  store("6000.MSG", StoredMessage{});
  ASSERT_TRUE(forward(6000));
  const std::string killed_runs = serial_of(last_copy());
  state.netmail = NetmailFolder(state.settings.netmail.dos);
  store("7000.MSG", StoredMessage{});
  ASSERT_TRUE(forward(7000));
  EXPECT_GT(serial_of(last_copy()), killed_runs);

  // Later in time, the time is the serial again.
  clock.advance_seconds(86400);
  state.netmail = NetmailFolder(state.settings.netmail.dos);
  take_mark();
  store("8000.MSG", StoredMessage{});
  ASSERT_TRUE(forward(8000));
  EXPECT_EQ(serial_of(last_copy()), "2e460220");
}

// The serials' file is ours alone: a link planted at its name is neither read nor written
// through, and a file that says nothing readable leaves the time and this run to keep the
// serials apart.
TEST_F(CopyWriterTest, TheSerialFileIsNeverReadOrWrittenThroughALink) {
  disk.add_file("/ELSEWHERE/TARGET", "ffffff00\n");
  disk.add_link(state.netmail.serial_file(), "/ELSEWHERE/TARGET");
  store("1.MSG", StoredMessage{});
  store("2.MSG", StoredMessage{});
  ASSERT_TRUE(forward(1));
  ASSERT_TRUE(forward(2));
  EXPECT_EQ(serial_of("3.MSG"), "2e44b0a0");
  EXPECT_EQ(serial_of("4.MSG"), "2e44b0a1");
  Status saved = state.netmail.save_msgid_serial(disk);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().link_refused());
  EXPECT_EQ(disk.read_file("/ELSEWHERE/TARGET"), "ffffff00\n");
  EXPECT_EQ(disk.read_file(state.netmail.serial_file()), "2e44b0a1\n");

  disk.add_file(state.netmail.serial_file(), "garbage");
  state.netmail = NetmailFolder(state.settings.netmail.dos);
  store("5.MSG", StoredMessage{});
  ASSERT_TRUE(forward(5));
  EXPECT_EQ(serial_of("6.MSG"), "2e44b0a0");
}

// A clock that moves on a second after every reading: a copy dated from two readings would
// show two instants.
class SteppingClock : public Clock {
 public:
  explicit SteppingClock(FakeClock& inner) : inner_(inner) {}
  FileTime now() override {
    FileTime t = inner_.now();
    inner_.advance_seconds(1);
    return t;
  }
  FileTime mark() override { return now(); }
  LocalTime local(int64_t sec) override { return inner_.local(sec); }
  uint16_t ticks() override { return inner_.ticks(); }
  void sleep_until_next_tick() override { inner_.sleep_until_next_tick(); }

 private:
  FakeClock& inner_;
};

// DateTime (local, "dd Mmm yy  hh:mm:ss" and its NUL), the MSGID serial (seconds since 1970 in
// eight places, blanks in front) and the "Forwarded on" date all show one reading of the clock.
TEST_F(CopyWriterTest, OneReadingOfTheClockDatesTheWholeCopy) {
  struct Case {
    const char* what;
    int64_t utc;  // the reading, seconds since 1970
    int utc_offset;
    std::string date_time, serial, forwarded;
  } const kCases[] = {
      {"the fixture's morning", seconds_from_civil(1994, 8, 7, 10, 0, 0), 0,
       "07 Aug 94  10:00:00\0"s, "2e44b0a0", "Sun Aug 07 10:00:00 1994"},
      {"leading zeros, local time two hours ahead", seconds_from_civil(2001, 1, 1, 1, 2, 3), 7200,
       "01 Jan 01  03:02:03\0"s, "3a4fd70b", "Mon Jan 01 03:02:03 2001"},
      {"a short serial is padded with blanks", 60, 0, "01 Jan 70  00:01:00\0"s, "      3c",
       "Thu Jan 01 00:01:00 1970"},
  };
  SteppingClock stepping(clock);
  Services stepped{disk, stepping, console, env};
  int16_t n = 1;
  for (const auto& c : kCases) {
    forget_serials();
    store(std::to_string(n) + ".MSG", StoredMessage{});
    clock.set_utc_offset(c.utc_offset);
    clock.set({c.utc, 0});
    ASSERT_TRUE(check_message(state, stepped, current, n)) << c.what;
    std::string copy = file(std::to_string(n + 1) + ".MSG");
    EXPECT_EQ(copy.substr(144, 20), c.date_time) << c.what;
    std::string msgid = "\x01MSGID: 2:100/10 " + c.serial + "\r";
    EXPECT_EQ(copy.substr(190, msgid.size()), msgid) << c.what;
    EXPECT_NE(copy.find("\r* Forwarded on " + c.forwarded + "\r* Originally to "),
              std::string::npos)
        << c.what;
    n = static_cast<int16_t>(n + 2);
  }
}

// A copy that cannot be written whole leaves nothing behind: no N.MSG, no temporary file, no
// log line, and the run is told to stop.
TEST_F(CopyWriterTest, AFailedCopyLeavesNothingBehind) {
  struct Case {
    const char* what;
    std::function<void(FakeDisk&)> fault;
    const char* reason;
  } const kCases[] = {
      {"disk full while writing", [](FakeDisk& d) { d.set_write_budget(300); },
       "No space left on device"},
      {"disk full found at close", [](FakeDisk& d) { d.set_write_budget(300, true); },
       "No space left on device"},
      {"read-only folder", [](FakeDisk& d) { d.set_read_only("/FIDO/NETMAIL"); },
       "Permission denied"},
      {"rename refused", [](FakeDisk& d) { d.inject(FakeDisk::Op::kRename, EIO); },
       "Input/output error"},
  };
  open_run_log();
  for (const auto& c : kCases) {
    StoredMessage m;
    m.text = "Hi\r" + std::string(4000, 'x') + "\r\0"s;
    store("5.MSG", m);
    disk.clear_events();
    console.out_text.clear();
    console.err_text.clear();
    c.fault(disk);
    EXPECT_FALSE(forward(5)) << c.what;
    disk.clear_faults();
    disk.set_read_only("/FIDO/NETMAIL", false);
    EXPECT_EQ(console.err_text, "\n\xFE CAN'T WRITE THE COPY: "s + c.reason + "\n") << c.what;
    EXPECT_EQ(console.out_text, "") << c.what;
    EXPECT_EQ(folder(), std::vector<std::string>{"5.MSG"}) << c.what;
    EXPECT_EQ(state.netmail.unfinished_copy(), "") << c.what;
    EXPECT_EQ(disk.open_files(), 1) << c.what;  // the log only
    EXPECT_EQ(log(), "") << c.what;
    EXPECT_FALSE(current.input) << c.what;
  }
}

// A read error is no end of the text: a copy cut short by one is removed and the run ends,
// so the next run tries the message again.
// A message that cannot be read whole is passed over without a copy and held back, wherever
// the read fails, so a later run reads it again.
TEST_F(CopyWriterTest, AReadErrorInTheTextLeavesTheMessageWithoutACopy) {
  struct Case {
    const char* what;
    size_t good;  // bytes that read before the error
    int16_t n;
  } const kCases[] = {
      {"in the header", 100, 1},
      {"in the kludges", 200, 3},
      {"in the body", 20000, 5},
  };
  for (const auto& c : kCases) {
    FailingReadsDisk broken(disk, c.good);
    Services on_broken{broken, clock, console, env};
    StoredMessage m;
    m.text =
        "\x01MSGID: 3:100/10 1\r\x01INTL 1:2/3 3:100/10\rHi\r" + std::string(30000, 'x') + "\r\0"s;
    store(std::to_string(c.n) + ".MSG", m);
    console.err_text.clear();
    state.held_back.reset();
    EXPECT_TRUE(check_message(state, on_broken, current, c.n)) << c.what;
    EXPECT_EQ(console.err_text, "\n\xFE CAN'T READ THE NETMAIL /FIDO/NETMAIL/" +
                                    std::to_string(c.n) + ".MSG: Input/output error\n")
        << c.what;
    EXPECT_TRUE(state.passed_over) << c.what;
    EXPECT_EQ(state.held_back, at(9, 30, 0)) << c.what;
    EXPECT_FALSE(has(std::to_string(c.n + 1) + ".MSG")) << c.what;
    EXPECT_EQ(folder().size(), static_cast<size_t>(c.n / 2 + 1)) << c.what;  // no copy, no temp
    EXPECT_EQ(disk.open_files(), 0) << c.what;
  }
}

TEST_F(CopyWriterTest, AStopRequestedWhileCopyingRemovesTheUnfinishedCopy) {
  volatile std::sig_atomic_t stop = 1;
  state.stop_flag = &stop;
  StoredMessage m;
  m.text = "Hi\r" + std::string(100000, 'x') + "\r\0"s;
  store("5.MSG", m);
  EXPECT_FALSE(forward(5));
  EXPECT_EQ(folder(), std::vector<std::string>{"5.MSG"});
  EXPECT_EQ(state.netmail.unfinished_copy(), "");
  EXPECT_EQ(console.err_text, "");
}

TEST_F(CopyWriterTest, TheCopyIsNamedOnlyWhenCompleteAndNeverReplacesAFile) {
  store("5.MSG", StoredMessage{});
  state.netmail.next_msgid_serial(disk, clock.now().sec);  // the serials' reservation, before
  disk.clear_events();
  ASSERT_TRUE(forward(5));
  using Kind = FakeDisk::Event::Kind;
  // Its writing to the disk is started before it is named, so the run's flush at its end
  // finds it done.
  ASSERT_EQ(disk.events().size(), 3u);
  EXPECT_EQ(disk.events()[0].kind, Kind::kCreated);
  std::string temp = disk.events()[0].path;
  EXPECT_EQ(temp.rfind("/FIDO/NETMAIL/.", 0), 0u) << temp;  // hidden from "*.MSG"
  EXPECT_EQ(disk.events()[1].kind, Kind::kWritebackStarted);
  EXPECT_EQ(disk.events()[1].path, temp);
  EXPECT_EQ(disk.events()[2].kind, Kind::kRenamed);
  EXPECT_EQ(disk.events()[2].path, temp);
  EXPECT_EQ(disk.events()[2].to, "/FIDO/NETMAIL/6.msg");
}

// Another program (or a run that was killed) holds a file under the temporary name the copy is
// about to take: the file is left alone and the copy is written under another name.
TEST_F(CopyWriterTest, AFileUnderTheTemporaryNameIsNeverOverwritten) {
  class TakenTemporaryDisk : public ForwardingDisk {
   public:
    explicit TakenTemporaryDisk(FakeDisk& fake) : ForwardingDisk(fake), fake_(fake) {}
    Result<std::unique_ptr<File>> create_exclusive(std::string_view p, uint32_t bits) override {
      if (taken.empty() && p.find("\\.") != std::string_view::npos) {
        taken = std::string(p);
        fake_.add_file(taken, "another program's file");
      }
      return ForwardingDisk::create_exclusive(p, bits);
    }
    std::string taken;

   private:
    FakeDisk& fake_;
  };
  store("5.MSG", StoredMessage{});
  TakenTemporaryDisk taking(disk);
  Services on_taken{taking, clock, console, env};
  ASSERT_TRUE(check_message(state, on_taken, current, 5));
  ASSERT_FALSE(taking.taken.empty());
  EXPECT_EQ(disk.read_file(taking.taken), "another program's file");
  EXPECT_EQ(file("6.MSG").substr(36, 8), "Jane Doe");
  EXPECT_EQ(folder().size(), 3u);  // 5.MSG, the other file, 6.msg: no temporary file left
}

// Another program stores 6.MSG after our survey: in the same instant, so that the folder's time
// does not show it, or in the instant before the rename, after our last look. The watch shows
// the first; otherwise the rename finds the name taken. Either way the copy takes the next free
// number.
TEST_F(CopyWriterTest, ANumberTakenSinceTheSurveyGivesTheNextFreeOne) {
  class StoresBeforeRename : public ForwardingDisk {
   public:
    using ForwardingDisk::ForwardingDisk;
    Status rename_noreplace(std::string_view from, std::string_view to) override {
      store();
      return ForwardingDisk::rename_noreplace(from, to);
    }
    Status rename_noreplace_new_name(std::string_view from, std::string_view to) override {
      store();
      return ForwardingDisk::rename_noreplace_new_name(from, to);
    }
    void store() {
      if (fake && !fake->exists("/FIDO/NETMAIL/6.MSG"))
        fake->add_file("/FIDO/NETMAIL/6.MSG", "another program's message");
    }
    FakeDisk* fake = nullptr;
  };
  for (bool watching : {true, false}) {
    for (bool before_rename : {false, true}) {
      SCOPED_TRACE(std::to_string(watching) + std::to_string(before_rename));
      for (const std::string& name : folder()) disk.remove(std::string(kFolder) + name);
      console.out_text.clear();
      disk.set_watching(watching);
      store("5.MSG", StoredMessage{});
      take_mark();
      state.netmail.survey_highest(disk);
      StoresBeforeRename storing(disk);
      if (before_rename) {
        storing.fake = &disk;
      } else {
        disk.add_file("/FIDO/NETMAIL/6.MSG", "another program's message", clock.now());
      }
      Services on_storing{storing, clock, console, env};
      ASSERT_TRUE(check_message(state, on_storing, current, 5));
      EXPECT_EQ(file("6.MSG"), "another program's message");
      EXPECT_EQ(file("7.MSG").substr(36, 8), "Jane Doe");
      EXPECT_EQ(console.out_text, "\n\xFE Writing mail-pal copy 7\n");
    }
  }
}

// Another program stores the number the copy is about to take, in any spelling, while the
// copy is being written. A watch shows it whatever the time says. Without one, when the
// folder's time shows it, every spelling counts as taken; when it lands in the same clock step
// as our own last change, so that the time cannot show it, the spellings programs write still
// do.
TEST_F(CopyWriterTest, ANumberTakenInAnySpellingIsNotTakenAgain) {
  class StoresWhileCopying : public ForwardingDisk {
   public:
    StoresWhileCopying(FakeDisk& fake, FakeClock& clock) : ForwardingDisk(fake), fake_(fake),
                                                           clock_(clock) {}
    Result<std::unique_ptr<File>> create_exclusive(std::string_view p, uint32_t bits) override {
      auto f = ForwardingDisk::create_exclusive(p, bits);
      if (!f.ok()) return f;
      return std::unique_ptr<File>(std::make_unique<Watched>(*this, std::move(*f)));
    }
    std::string name;  // stored at the copy's first write
    bool time_shows_it = false;

   private:
    class Watched : public ForwardingFile {
     public:
      Watched(StoresWhileCopying& d, std::unique_ptr<File> f)
          : ForwardingFile(std::move(f)), d_(d) {}
      Status write(const char* b, size_t n) override {
        if (!d_.name.empty()) {
          if (d_.time_shows_it) d_.clock_.advance(std::chrono::milliseconds(5));
          d_.fake_.add_file(std::string(kFolder) + d_.name, "another program's message",
                            d_.clock_.now());
          d_.name.clear();
        }
        return ForwardingFile::write(b, n);
      }

     private:
      StoresWhileCopying& d_;
    };
    FakeDisk& fake_;
    FakeClock& clock_;
  };
  struct Case {
    const char* name;
    bool time_shows_it;
    bool watching;
  } const kCases[] = {
      {"6.Msg", true, false}, {"6.mSG", true, false}, {"6.MSG", true, false},
      {"6.msg", false, false}, {"6.MSG", false, false},
      {"6.Msg", false, true}, {"6.msg", false, true}, {"6.MSG", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.watching);
    for (const std::string& name : folder()) disk.remove(std::string(kFolder) + name);
    console.out_text.clear();
    disk.set_watching(c.watching);
    store("5.MSG", StoredMessage{});
    take_mark();
    state.netmail.survey_highest(disk);
    StoresWhileCopying storing(disk, clock);
    storing.name = c.name;
    storing.time_shows_it = c.time_shows_it;
    Services on_storing{storing, clock, console, env};
    ASSERT_TRUE(check_message(state, on_storing, current, 5)) << c.name;
    std::vector<std::string> names = folder();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"5.MSG", c.name, "7.msg"})) << c.name;
    EXPECT_EQ(file(c.name), "another program's message");
    EXPECT_EQ(console.out_text, "\n\xFE Writing mail-pal copy 7\n") << c.name;
  }
}

// Each copy is one above the highest number present when it is written, also when another
// program adds messages between two copies.
TEST_F(CopyWriterTest, NumbersEachCopyAboveTheHighestAtThatMoment) {
  for (bool watching : {true, false}) {
    SCOPED_TRACE(watching);
    for (const std::string& name : folder()) disk.remove(std::string(kFolder) + name);
    console.out_text.clear();
    disk.set_watching(watching);
    store("1.MSG", StoredMessage{});
    store("2.MSG", StoredMessage{});
    take_mark();
    state.netmail.survey_highest(disk);
    ASSERT_TRUE(forward(1));  // 3.MSG
    clock.advance(std::chrono::milliseconds(5));
    store("40.MSG", "another program's message", clock.now());
    clock.advance(std::chrono::milliseconds(5));
    ASSERT_TRUE(forward(2));
    EXPECT_TRUE(has("3.MSG"));
    EXPECT_TRUE(has("41.MSG"));
    EXPECT_EQ(console.out_text,
              "\n\xFE Writing mail-pal copy 3\n\n\xFE Writing mail-pal copy 41\n");
  }
}

// Numbers are 32-bit: a folder grows past 32767 and 65535, and only the last number ends it.
// A stray number beyond the range (2147483647.MSG) is passed over: the copy is numbered from
// the messages within it.
TEST_F(CopyWriterTest, NumbersGoOnAbove16BitsUpTo99999999) {
  struct Case {
    std::string highest;
    std::string copy;  // empty: no number is free
  } const kCases[] = {
      {"32767.MSG", "32768.msg"},
      {"65535.MSG", "65536.msg"},
      {"99999998.MSG", "99999999.msg"},
      {"99999999.MSG", ""},
      {"2147483647.MSG", "6.msg"},
      {"0.MSG", "6.msg"},
  };
  for (const auto& c : kCases) {
    for (const std::string& name : folder()) disk.remove(std::string(kFolder) + name);
    console.err_text.clear();
    store("5.MSG", StoredMessage{});
    store(c.highest, "");
    state.netmail.survey_highest(disk);
    std::vector<std::string> want = {"5.MSG", c.highest};
    if (!c.copy.empty()) {
      EXPECT_TRUE(forward(5)) << c.highest;
      want.push_back(c.copy);
    } else {
      EXPECT_FALSE(forward(5)) << c.highest;
      EXPECT_EQ(console.err_text,
                "\n\xFE CAN'T WRITE THE COPY: No message number is free above 99999999\n");
    }
    EXPECT_EQ(folder(), want) << c.highest;
  }
}

}  // namespace
}  // namespace mailpal
