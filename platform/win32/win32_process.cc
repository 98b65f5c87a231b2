// The process services of process.h on Windows.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "platform/process.h"
#include "platform/win32/win32_text.h"

namespace mailpal {
namespace {

volatile std::sig_atomic_t g_stop_request = 0;
HANDLE g_stop_event = nullptr;  // set by a stop request, so sleeps end at once
HANDLE g_done_event = nullptr;  // set once the run has ended

// The value SIGTERM has on POSIX, so the run ends on a request as it does there.
constexpr int kStopRequest = 15;

// Runs on a thread of its own that the system starts for each event.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_stop_request = kStopRequest;
      SetEvent(g_stop_event);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The system ends the process once this returns, or after about five seconds: the run
      // gets the time to remove its semaphores and half-written copy first.
      g_stop_request = kStopRequest;
      SetEvent(g_stop_event);
      WaitForSingleObject(g_done_event, 4500);
      return TRUE;
    default:
      return FALSE;
  }
}

// Set while nothing is held; a console event waits for it before the handlers registered
// earlier (the terminal's, which end the program) take the event on.
HANDLE g_not_held = nullptr;

BOOL WINAPI wait_for_release(DWORD event) {
  // The system ends the process about five seconds after a close.
  if (is_stop_console_event(event)) WaitForSingleObject(g_not_held, 4500);
  return FALSE;
}

// The handler stays registered once it is: it is called first (the last registered is), and
// returns at once while nothing is held.
class Win32StopRequestHold : public StopRequestHold {
 public:
  void hold() override {
    if (!g_not_held) {
      g_not_held = CreateEventW(nullptr, TRUE, TRUE, nullptr);
      SetConsoleCtrlHandler(wait_for_release, TRUE);
    }
    ResetEvent(g_not_held);
  }
  void release() override { SetEvent(g_not_held); }
};

void write_stream(FILE* stream, DWORD which, std::string_view cp437) {
  std::fflush(stream);
  HANDLE h = GetStdHandle(which);
  DWORD mode;
  if (h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
    const std::wstring wide = wide_from_cp437(cp437);
    DWORD done = 0;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    return;
  }
  std::fwrite(cp437.data(), 1, cp437.size(), stream);
  std::fflush(stream);
}

}  // namespace

void* stop_request_event() { return g_stop_event; }

bool is_stop_console_event(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return true;
    default:
      return false;
  }
}

void use_host_locale() {}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(cp437_from_wide_lossy(wide[i]));
  LocalFree(wide);
  return args;
}

const volatile std::sig_atomic_t* install_stop_requests() {
  g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_done_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  return &g_stop_request;
}

void stop_requests_done() {
  if (g_done_event) SetEvent(g_done_event);
}

StopRequestHold& host_stop_request_hold() {
  static Win32StopRequestHold hold;
  return hold;
}

void print_error(std::string_view cp437) { write_stream(stderr, STD_ERROR_HANDLE, cp437); }

}  // namespace mailpal
