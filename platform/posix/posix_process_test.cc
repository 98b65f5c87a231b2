// Stop requests on POSIX: SIGTERM, SIGINT and SIGHUP set the flag a run looks at; while they
// are held off, one that comes waits and is delivered at the release, and the release leaves
// the process's other blocked signals as they were.
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace mailpal {
namespace {

TEST(StopRequests, AHeldRequestIsDeliveredAtTheRelease) {
  const volatile std::sig_atomic_t* flag = install_stop_requests();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const_cast<volatile std::sig_atomic_t&>(*flag) = 0;
    {
      HeldStopRequests held(host_stop_request_hold());
      ASSERT_EQ(raise(sig), 0);
      EXPECT_EQ(*flag, 0);
    }
    EXPECT_EQ(*flag, sig);
  }
}

TEST(StopRequests, TheReleaseKeepsWhatWasBlockedBefore) {
  install_stop_requests();
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &hup, nullptr), 0);
  host_stop_request_hold().hold();
  host_stop_request_hold().release();
  sigset_t now;
  ASSERT_EQ(sigprocmask(SIG_SETMASK, nullptr, &now), 0);
  EXPECT_EQ(sigismember(&now, SIGHUP), 1);
  EXPECT_EQ(sigismember(&now, SIGTERM), 0);
  EXPECT_EQ(sigismember(&now, SIGINT), 0);
  sigprocmask(SIG_UNBLOCK, &hup, nullptr);
}

}  // namespace
}  // namespace mailpal
