#include "platform/process.h"

#include <clocale>
#include <cstdio>

#include "platform/dos/cp437.h"

namespace mailpal {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_stop_signal(int sig) { g_stop_signal = sig; }

class PosixStopRequestHold : public StopRequestHold {
 public:
  void hold() override {
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &before_);
  }
  // A request that came meanwhile is delivered here, before this returns.
  void release() override { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_{};
};

}  // namespace

StopRequestHold& host_stop_request_hold() {
  static PosixStopRequestHold hold;
  return hold;
}

void use_host_locale() { std::setlocale(LC_ALL, ""); }

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

const volatile std::sig_atomic_t* install_stop_requests() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Calls are not restarted: a read or write that blocks (a pipe or FIFO nobody drains) ends
  // with EINTR when the signal comes, so the run gets back to its steps and ends there. The
  // long waits sleep one tick at a time and look at the flag after each.
  action.sa_flags = 0;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
  // Output into a closed pipe must fail as a write, not kill the run while the mailer is held
  // off by our semaphores.
  std::signal(SIGPIPE, SIG_IGN);
  return &g_stop_signal;
}

void stop_requests_done() {}

void print_error(std::string_view cp437) { std::fputs(cp437_to_utf8(cp437).c_str(), stderr); }

}  // namespace mailpal
