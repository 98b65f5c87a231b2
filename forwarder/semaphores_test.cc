#include "forwarder/semaphores.h"

#include <gtest/gtest.h>

#include "forwarder/run_fixture.h"
#include "forwarder/startup.h"

namespace mailpal {
namespace {

class SemaphoreTest : public RunFixture {
 protected:
  void start(std::vector<std::string> args = {}) {
    write_config();
    ASSERT_EQ(start_up(args, state, services), std::nullopt);
    console = FakeConsole();
    disk.clear_events();
    start_time = clock.now();
  }
  double seconds_waited() {
    return static_cast<double>(clock.now().sec - start_time.sec) +
           (clock.now().nsec - start_time.nsec) / 1e9;
  }
  // Makes the mailer's scan semaphore go away once the retry line with number k was shown.
  void mailer_ends_scan_after_retry(int k, std::string name = "/FIDO/SEMA/FDSCAN.001") {
    clock.on_sleep([this, k, name](int) {
      if (console.out_text.find("Retry " + std::to_string(k) + " ") != std::string::npos &&
          disk.read_file(name)) {
        disk.remove(name);
      }
    });
  }
  std::string retry_lines(int from, int to) const {
    std::string s;
    for (int i = from; i <= to; ++i) s += "\xFE Retry " + std::to_string(i) + " ...\r";
    return s;
  }

  FileTime start_time;
};

TEST_F(SemaphoreTest, WithoutTheMailersScanThereIsNoWait) {
  start();
  EXPECT_TRUE(begin_semaphore_handshake(state, services));
  EXPECT_EQ(console.out_text, "\xFE Creating semaphore files...\n");
  EXPECT_TRUE(semaphore_exists("FDNOSCAN.NOW"));
  EXPECT_TRUE(semaphore_exists("MAILPAL.BSY"));
  EXPECT_EQ(disk.events_of(FakeDisk::Event::Kind::kCreated),
            (std::vector<std::string>{"/FIDO/SEMA/fdnoscan.now", "/FIDO/SEMA/mailpal.bsy"}));
  EXPECT_EQ(clock.sleeps(), 0);
  EXPECT_TRUE(state.semaphores.own_exist);
}

TEST_F(SemaphoreTest, FoldersAndOtherNamesAreNotTheMailersScan) {
  disk.add_folder("/FIDO/SEMA/FDSCAN.001");
  disk.add_file("/FIDO/SEMA/FDSCAN.1234", "");
  disk.add_file("/FIDO/SEMA/FDSCANX.001", "");
  start();
  EXPECT_TRUE(begin_semaphore_handshake(state, services));
  EXPECT_EQ(console.out_text, "\xFE Creating semaphore files...\n");
  EXPECT_EQ(clock.sleeps(), 0);
}

TEST_F(SemaphoreTest, ThreeWaitsShowRetryLinesOverwritingEachOther) {
  struct Case {
    std::string file;
  };
  const Case kCases[] = {{"/FIDO/SEMA/FDSCAN.001"}, {"/FIDO/SEMA/fdscan.7"}, {"/FIDO/SEMA/FDSCAN"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    disk.add_file(c.file, "");
    state = ForwarderState();
    start();
    mailer_ends_scan_after_retry(2, c.file);
    EXPECT_TRUE(begin_semaphore_handshake(state, services));
    EXPECT_EQ(console.out_text,
              "\xFE Creating semaphore files...\n"
              "\xFE Netmail folder is used by another task.\n" +
                  retry_lines(0, 2));
    // Three waits of 181 ticks at 1193182/65536 ticks a second: about 29.8 seconds.
    EXPECT_NEAR(seconds_waited(), 3 * 181 * 65536.0 / 1193182.0, 0.1);
    EXPECT_TRUE(semaphore_exists("FDNOSCAN.NOW"));
    EXPECT_TRUE(semaphore_exists("MAILPAL.BSY"));
    clock.on_sleep(nullptr);
  }
}

TEST_F(SemaphoreTest, HundredWaitsThenGiveUpAndRemoveOurSemaphores) {
  disk.add_file("/FIDO/SEMA/FDSCAN.001", "");
  start();
  EXPECT_FALSE(begin_semaphore_handshake(state, services));
  EXPECT_EQ(console.out_text,
            "\xFE Creating semaphore files...\n"
            "\xFE Netmail folder is used by another task.\n" +
                retry_lines(0, 99) + "\xFE Retry count exceeded ...\n\xFE Aborting MAILPALER\n");
  EXPECT_NEAR(seconds_waited(), 100 * 181 * 65536.0 / 1193182.0, 1.0);
  EXPECT_FALSE(semaphore_exists("FDNOSCAN.NOW"));
  EXPECT_FALSE(semaphore_exists("MAILPAL.BSY"));
  EXPECT_EQ(disk.events_of(FakeDisk::Event::Kind::kRemoved),
            (std::vector<std::string>{"/FIDO/SEMA/fdnoscan.now", "/FIDO/SEMA/mailpal.bsy"}));
  EXPECT_FALSE(state.semaphores.own_exist);
}

TEST_F(SemaphoreTest, QuietGiveUpWaitsAsLongAndSaysNothing) {
  disk.add_file("/FIDO/SEMA/FDSCAN.001", "");
  start({"/Q"});
  EXPECT_FALSE(begin_semaphore_handshake(state, services));
  EXPECT_EQ(console.all_text, "");
  EXPECT_NEAR(seconds_waited(), 100 * 181 * 65536.0 / 1193182.0, 1.0);
  EXPECT_FALSE(semaphore_exists("FDNOSCAN.NOW"));
  EXPECT_FALSE(semaphore_exists("MAILPAL.BSY"));
}

TEST_F(SemaphoreTest, ScanEndingDuringTheHundredthWaitStillGivesUp) {
  disk.add_file("/FIDO/SEMA/FDSCAN.001", "");
  start();
  mailer_ends_scan_after_retry(99);
  EXPECT_FALSE(begin_semaphore_handshake(state, services));
  EXPECT_TRUE(console.out_text.ends_with(
      retry_lines(98, 99) + "\xFE Retry count exceeded ...\n\xFE Aborting MAILPALER\n"));
}

TEST_F(SemaphoreTest, ScanEndingDuringTheNinetyNinthWaitLetsTheRunGoOn) {
  disk.add_file("/FIDO/SEMA/FDSCAN.001", "");
  start();
  mailer_ends_scan_after_retry(98);
  EXPECT_TRUE(begin_semaphore_handshake(state, services));
  EXPECT_TRUE(console.out_text.ends_with(retry_lines(97, 98)));
}

TEST_F(SemaphoreTest, AStopRequestEndsTheWaitAtOnce) {
  disk.add_file("/FIDO/SEMA/FDSCAN.001", "");
  start({"/Q"});
  volatile std::sig_atomic_t stop = 0;
  state.stop_flag = &stop;
  clock.on_sleep([&](int sleeps) {
    if (sleeps == 250) stop = SIGTERM;
  });
  EXPECT_FALSE(begin_semaphore_handshake(state, services));
  EXPECT_EQ(clock.sleeps(), 250);
  EXPECT_FALSE(semaphore_exists("FDNOSCAN.NOW"));
  EXPECT_FALSE(semaphore_exists("MAILPAL.BSY"));
}

TEST_F(SemaphoreTest, RescanIsAskedForOnlyAfterALogLine) {
  struct Case {
    bool logged;
    bool quiet;
    std::string out;
  };
  const Case kCases[] = {
      {true, false,
       "\n\xFE Deleting mailpal semaphore files...\n\xFE Hit rescan semaphore file..."},
      {false, false, "\n\xFE Deleting mailpal semaphore files..."},
      {true, true, ""},
      {false, true, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.out);
    FakeDisk d(std::function<FileTime()>([this] { return clock.now(); }));
    FakeConsole out;
    Services s{d, clock, out, env};
    ForwarderState st;
    st.settings.semaphores.dos = "C:\\FIDO\\SEMA";
    st.options.quiet_mode = c.quiet;
    d.add_folder("/FIDO/SEMA");
    ASSERT_TRUE(begin_semaphore_handshake(st, s));
    out = FakeConsole();
    st.log.log_header_pending = !c.logged;
    const FileTime before = clock.now();
    d.clear_events();
    end_semaphore_handshake(st, s);
    EXPECT_EQ(out.out_text, c.out);
    using Kind = FakeDisk::Event::Kind;
    EXPECT_EQ(d.events_of(Kind::kRemoved),
              (std::vector<std::string>{"/FIDO/SEMA/fdnoscan.now", "/FIDO/SEMA/mailpal.bsy"}));
    if (c.logged) {
      EXPECT_EQ(d.events_of(Kind::kCreated), std::vector<std::string>{"/FIDO/SEMA/fdrescan.now"});
      // 19 ticks, about a second, after our semaphores went.
      const double waited = static_cast<double>(clock.now().sec - before.sec) +
                            (clock.now().nsec - before.nsec) / 1e9;
      EXPECT_NEAR(waited, 19 * 65536.0 / 1193182.0, 0.06);
      ASSERT_EQ(d.events().size(), 3u);
      EXPECT_EQ(d.events().back().kind, Kind::kCreated);
    } else {
      EXPECT_EQ(d.events().size(), 2u);
      EXPECT_EQ(clock.now(), before);
    }
  }
}

TEST_F(SemaphoreTest, ExistingRescanSemaphoreIsTruncated) {
  disk.add_file("/FIDO/SEMA/FDRESCAN.NOW", "left by someone");
  start({"/Q"});
  ASSERT_TRUE(begin_semaphore_handshake(state, services));
  state.log.log_header_pending = false;
  end_semaphore_handshake(state, services);
  EXPECT_EQ(disk.read_file("/FIDO/SEMA/FDRESCAN.NOW"), "");
  EXPECT_EQ(disk.events_of(FakeDisk::Event::Kind::kTruncated),
            std::vector<std::string>{"/FIDO/SEMA/FDRESCAN.NOW"});
}

TEST_F(SemaphoreTest, MissingSemaphoreFolderDoesNotStopTheRun) {
  set_field_text(config.semaphore_path, "C:\\NO\\SUCH");
  start();
  EXPECT_TRUE(begin_semaphore_handshake(state, services));
  end_semaphore_handshake(state, services);
  EXPECT_EQ(console.err_text, "");
}

}  // namespace
}  // namespace mailpal
