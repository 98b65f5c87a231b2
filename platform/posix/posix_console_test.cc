/*
 * Checks the console byte for byte, comparing what reaches temporary files or the far end of a
 * pseudo-terminal with literal strings. The fixture owns two streams and a file that stands for
 * the terminal; a console built on them flushes but never closes them, so they can still be read
 * after it is destroyed. Files are read through their descriptors, so text still in a stdio buffer
 * counts as not yet written, and several tests destroy the console first to get its final flush
 * and colour reset. The fake console is checked too, for how it records each channel.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_console.h"
#include "platform/posix/posix_console.h"

namespace mailpal {
namespace {

// What has reached the file under a stream, without flushing the stream itself.
std::string on_disk(std::FILE* f) {
  std::string bytes;
  char buf[4096];
  // The offset is kept here and passed to pread, so the position the stream writes at does not
  // move and the console can go on writing after a check.
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fileno(f), buf, sizeof buf, at);
    if (n <= 0) return bytes;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// Standard output and error redirected to files, and a file standing for the terminal.
class PosixConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    ASSERT_NE(err_, nullptr);
    char tmpl[] = "/tmp/mailpal_tty_XXXXXX";
    // The file must exist beforehand, because the console opens its terminal path without O_CREAT.
    // Only the path is kept.
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    tty_path_ = tmpl;
  }
  // Runs even when an assertion in SetUp failed, so each member may still be unset.
  void TearDown() override {
    if (out_) std::fclose(out_);
    if (err_) std::fclose(err_);
    if (!tty_path_.empty()) std::remove(tty_path_.c_str());
  }
  // The console must be gone before TearDown closes the streams, since its destructor flushes
  // them; a local pointer in the test body sees to that.
  std::unique_ptr<PosixConsole> make(bool utf8, std::string tty = "") {
    return std::make_unique<PosixConsole>(out_, err_, utf8, tty);
  }
  // Needs no flush first: the console sends screen bytes with write(), not through a stdio buffer.
  std::string tty_bytes() {
    std::FILE* f = std::fopen(tty_path_.c_str(), "rb");
    std::string s = on_disk(f);
    std::fclose(f);
    return s;
  }

  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::string tty_path_;
};

TEST_F(PosixConsoleTest, ConvertsToUtf8OnlyWhenTheLocaleIsUtf8) {
  struct Case {
    bool utf8;
    const char* in;
    const char* out;
  };
  const Case kCases[] = {
      {true, "\xFE Using : MAILPAL.CFG\n", "\xE2\x96\xA0 Using : MAILPAL.CFG\n"},
      {true, "\xFE Retry 3 ...\r", "\xE2\x96\xA0 Retry 3 ...\r"},
      {true, "Unknow flag specified\n", "Unknow flag specified\n"},
      {false, "\xFE Using : MAILPAL.CFG\n", "\xFE Using : MAILPAL.CFG\n"},
      {false, "Caf\x82\r", "Caf\x82\r"},
  };
  for (const auto& c : kCases) {
    // Fresh streams for each case, so that no case sees the bytes of the one before.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    {
      PosixConsole console(out, err, c.utf8, "");
      console.out(c.in);
      console.err(c.in);
    }
    EXPECT_EQ(on_disk(out), c.out);
    EXPECT_EQ(on_disk(err), c.out);
    std::fclose(out);
    std::fclose(err);
  }
}

TEST_F(PosixConsoleTest, RedirectedOutputIsBufferedUntilFlushedOrDestroyed) {
  auto console = make(true);
  console->out("\xFE Checking message 1\r");
  // A temporary file is no terminal, so out() does not flush and the short message is still in the
  // buffer.
  EXPECT_EQ(on_disk(out_), "");
  console->flush();
  EXPECT_EQ(on_disk(out_), "\xE2\x96\xA0 Checking message 1\r");
  console->out("\n\xFE Done ...");
  console.reset();
  EXPECT_EQ(on_disk(out_), "\xE2\x96\xA0 Checking message 1\r\n\xE2\x96\xA0 Done ...");
}

TEST_F(PosixConsoleTest, ErrorsComeAfterTheOutputBeforeThem) {
  auto console = make(false);
  console->out("\xFE Opening logfile...\n");
  console->err("\xFE Error can't access logfile!\n");
  // No flush() comes before this check: err() itself pushed the earlier output to its file.
  EXPECT_EQ(on_disk(out_), "\xFE Opening logfile...\n");
  EXPECT_EQ(on_disk(err_), "\xFE Error can't access logfile!\n");
}

TEST_F(PosixConsoleTest, BannerGoesToTheTerminalNotToOutput) {
  {
    auto console = make(true, tty_path_);
    console->screen_clear();
    // 14 is 8 + 6: the upper half selects the bright 90 range and entry 6 of the table is '3',
    // giving 93. Likewise 11 is 8 + 3 and gives 96.
    console->screen_colour(14);
    console->screen_write("MAIL-PALER \xF9 Version 3.40\n");
    console->screen_colour(11);
    console->screen_write("x\n");
    // Colour 7 sends the reset itself and marks the colour as unchanged, so the destructor adds no
    // second reset to the expected bytes.
    console->screen_colour(7);
    console->out("\xFE Using : A\n");
  }
  EXPECT_EQ(tty_bytes(),
            "\x1b[2J\x1b[H"
            "\x1b[0;93mMAIL-PALER \xE2\x88\x99 Version 3.40\n"
            "\x1b[0;96mx\n"
            "\x1b[0m");
  EXPECT_EQ(on_disk(out_), "\xE2\x96\xA0 Using : A\n");
}

TEST_F(PosixConsoleTest, TerminalIsLeftInItsNormalColours) {
  {
    auto console = make(false, tty_path_);
    console->screen_colour(14);
    console->screen_write("MAIL-PALER \xF9");
  }
  // The closing reset comes from the destructor, because colour 14 was still in force.
  EXPECT_EQ(tty_bytes(), "\x1b[0;93mMAIL-PALER \xF9\x1b[0m");
}

TEST_F(PosixConsoleTest, WithoutATerminalTheScreenCallsDoNothing) {
  // The folder does not exist, so the open fails on the first screen call and is not tried again.
  auto console = make(true, "/nonexistent/mailpal/tty");
  console->screen_clear();
  console->screen_colour(14);
  console->screen_write("MAIL-PALER\n");
  console->out("\xFE Using : A\n");
  console->flush();
  EXPECT_EQ(on_disk(out_), "\xE2\x96\xA0 Using : A\n");
  EXPECT_EQ(on_disk(err_), "");
}

TEST(PosixConsoleColours, PcPaletteAsAnsi) {
  // Shows the swapped bits: PC 1 is blue and becomes ANSI 4, PC 4 is red and becomes ANSI 1. Entry
  // 7 is the plain reset, while 15 keeps its own code, 97.
  const char* const kExpected[16] = {
      "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
      "\x1b[0;33m", "\x1b[0m",    "\x1b[0;90m", "\x1b[0;94m", "\x1b[0;92m", "\x1b[0;96m",
      "\x1b[0;91m", "\x1b[0;95m", "\x1b[0;93m", "\x1b[0;97m",
  };
  for (int c = 0; c < 16; ++c) EXPECT_EQ(PosixConsole::ansi_colour(c), kExpected[c]) << c;
}

TEST(PosixConsoleTerminal, OutputToATerminalShowsEachMessageAtOnce) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  std::FILE* out = fdopen(slave, "w");
  ASSERT_NE(out, nullptr);
  {
    PosixConsole console(out, stderr, true, "");
    console.out("\xFE Retry 0 ...\r");
    pollfd p{master, POLLIN, 0};
    // The console is still alive and nothing has called flush(), so the bytes can only arrive
    // through the flush inside out().
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char buf[64];
    const ssize_t n = read(master, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n > 0 ? n : 0)), "\xE2\x96\xA0 Retry 0 ...\r");
  }
  std::fclose(out);
  close(master);
}

// On a terminal the open last line gets its line feed at the end, from the stream that wrote
// last; a line already ended gets none.
TEST(PosixConsoleTerminal, EndOfOutputEndsAnOpenLineOnTheTerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  // Raw mode turns off output processing, which could otherwise turn each line feed into CR LF and
  // spoil the comparison.
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  std::FILE* out = fdopen(slave, "w");
  // A duplicate descriptor lets each stream be closed on its own at the end.
  std::FILE* err = fdopen(dup(slave), "w");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  // Collects until nothing has arrived for 100 ms, which also leaves the terminal empty for the
  // next case.
  auto drain = [master] {
    std::string got;
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 100) == 1) {
      char buf[256];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  };
  struct Case {
    std::vector<std::pair<bool, std::string>> writes;  // (to standard error, text)
    std::string want;
  };
  // In the fourth case standard output leaves its line open, but the error text then ends with a
  // line feed, so nothing is added. In the last case the order is reversed and the open line gets
  // one.
  const Case cases[] = {
      {{{false, "\nDone ..."}}, "\nDone ...\n"},
      {{{false, "line\n"}}, "line\n"},
      {{}, ""},
      {{{false, "Creating..."}, {true, "\nCAN'T WRITE: reason\n"}}, "Creating...\nCAN'T WRITE: reason\n"},
      {{{true, "error\n"}, {false, "Done ..."}}, "error\nDone ...\n"},
  };
  for (const Case& c : cases) {
    // A new console for each case, so an open line is not remembered from the one before.
    PosixConsole console(out, err, false, "");
    for (const auto& [to_err, text] : c.writes) {
      if (to_err) {
        console.err(text);
      } else {
        console.out(text);
      }
    }
    console.end_output();
    console.end_output();  // once is enough
    EXPECT_EQ(drain(), c.want);
  }
  std::fclose(out);
  std::fclose(err);
  close(master);
}

TEST_F(PosixConsoleTest, EndOfOutputIntoFilesAddsNothing) {
  {
    auto console = make(false);
    console->out("\xFE Done ...");
    console->err("\xFE half");
    // Neither stream is a terminal, so no open line was recorded, though both texts lack a line
    // feed.
    console->end_output();
  }
  EXPECT_EQ(on_disk(out_), "\xFE Done ...");
  EXPECT_EQ(on_disk(err_), "\xFE half");
}

TEST(PosixConsoleLocale, DetectsUtf8CharacterSet) {
  // Copied into a string, because later setlocale calls may overwrite the text returned here.
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_FALSE(PosixConsole::locale_is_utf8());
  // A host may lack this locale; the positive check is then left out.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    EXPECT_TRUE(PosixConsole::locale_is_utf8());
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(FakeConsole, KeepsChannelsAndScreenApart) {
  FakeConsole console;
  console.out("\xFE Using : A\n");
  console.err("\xFE Can't find A\n");
  console.screen_clear();
  console.screen_colour(14);
  console.screen_write("MAIL-PALER \xF9");
  EXPECT_EQ(console.out_text, "\xFE Using : A\n");
  EXPECT_EQ(console.err_text, "\xFE Can't find A\n");
  // Holds both channels in the order of the calls, unconverted; screen text stays out of it.
  EXPECT_EQ(console.all_text, "\xFE Using : A\n\xFE Can't find A\n");
  EXPECT_EQ(console.screen,
            (std::vector<ScreenEvent>{ScreenEvent::clear(), ScreenEvent::colour_of(14),
                                      ScreenEvent::text_of("MAIL-PALER \xF9")}));
  EXPECT_EQ(console.screen_text(), "MAIL-PALER \xF9");

  FakeConsole cron;
  // Without a terminal the fake drops screen calls, as the real console does.
  cron.has_terminal = false;
  cron.screen_clear();
  cron.screen_write("x");
  EXPECT_TRUE(cron.screen.empty());
}

}  // namespace
}  // namespace mailpal
