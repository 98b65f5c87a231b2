#include "forwarder/folder_lock.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_disk.h"

namespace mailpal {
namespace {

class FolderLockTest : public ::testing::Test {
 protected:
  FakeClock clock{FileTime{1700000000, 0}};
  FakeDisk disk;
  FakeConsole console;
  Environment env;
  Services services{disk, clock, console, env};
  ForwarderState state;
  // A lock another run holds for the first busy_tries tries.
  int tries = 0;
  int busy_tries = 0;
  int fail_code = EWOULDBLOCK;
  std::function<Status()> lock = [this]() -> Status {
    if (++tries <= busy_tries) return error_from_errno(fail_code);
    return Status();
  };
};

TEST_F(FolderLockTest, AFreeLockIsTakenAtOnceWithoutAWord) {
  EXPECT_EQ(wait_for_folder_lock(lock, state, services), FolderLockWait::kHeld);
  EXPECT_EQ(clock.sleeps(), 0);
  EXPECT_EQ(console.all_text, "");
}

TEST_F(FolderLockTest, ALockHeldForAWhileIsWaitedFor) {
  struct Case {
    bool quiet;
    std::string out;
  } const kCases[] = {
      {false, "\xFE Netmail folder is used by another run, waiting...\n"},
      {true, ""},
  };
  for (const Case& c : kCases) {
    tries = 0;
    busy_tries = 100;  // about five and a half seconds of ticks
    console.out_text.clear();
    state.options.quiet_mode = c.quiet;
    const FileTime start = clock.now();
    EXPECT_EQ(wait_for_folder_lock(lock, state, services), FolderLockWait::kHeld);
    EXPECT_EQ(tries, 101);
    EXPECT_EQ(console.out_text, c.out);
    EXPECT_EQ(console.err_text, "");
    EXPECT_GE(clock.now().sec - start.sec, 5);
  }
}

TEST_F(FolderLockTest, ALockHeldForAMinuteEndsTheWaitWithAMessage) {
  busy_tries = 1 << 30;
  state.options.quiet_mode = true;
  const FileTime start = clock.now();
  EXPECT_EQ(wait_for_folder_lock(lock, state, services), FolderLockWait::kGaveUp);
  EXPECT_EQ(clock.now().sec - start.sec, kFolderLockWaitSeconds);
  EXPECT_EQ(console.out_text, "");
  EXPECT_EQ(console.err_text, "\xFE Netmail folder still used by another run after 60 s: giving up\n");
}

TEST_F(FolderLockTest, ASignalEndsTheWait) {
  busy_tries = 1 << 30;
  volatile std::sig_atomic_t stop = 0;
  state.stop_flag = &stop;
  clock.on_sleep([&](int sleeps) {
    if (sleeps == 3) stop = SIGTERM;
  });
  EXPECT_EQ(wait_for_folder_lock(lock, state, services), FolderLockWait::kStopped);
  EXPECT_EQ(clock.sleeps(), 3);
}

TEST_F(FolderLockTest, AFileSystemWithoutLocksIsNoReasonToWait) {
  busy_tries = 1;
  fail_code = ENOLCK;
  EXPECT_EQ(wait_for_folder_lock(lock, state, services), FolderLockWait::kNoLocks);
  EXPECT_EQ(clock.sleeps(), 0);
  EXPECT_EQ(console.all_text, "");
}

}  // namespace
}  // namespace mailpal
