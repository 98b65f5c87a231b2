// Stop requests on Windows: Ctrl+C and Ctrl+Break set the flag a run looks at, to the value
// SIGTERM sets on POSIX, and do not end the process themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process.h"

namespace mailpal {
namespace {

TEST(StopRequests, CtrlCAndCtrlBreakSetTheFlagAndLeaveTheProcessRunning) {
  const volatile std::sig_atomic_t* flag = install_stop_requests();
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(*flag, 0);
  FreeConsole();
  if (!AllocConsole()) GTEST_SKIP() << "no console here";
  for (DWORD event : {CTRL_C_EVENT, CTRL_BREAK_EVENT}) {
    SCOPED_TRACE(event);
    const_cast<volatile std::sig_atomic_t&>(*flag) = 0;
    if (!GenerateConsoleCtrlEvent(event, 0)) GTEST_SKIP() << "console events cannot be sent";
    // The system calls the handler on a thread of its own: wait for it, boundedly.
    for (int i = 0; i < 5000 && *flag == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(*flag, 15);
  }
  stop_requests_done();
}

}  // namespace
}  // namespace mailpal
