// mailpal: builds the real platform services, runs the forwarder once and returns its exit
// code. SIGTERM, SIGINT and SIGHUP only set a flag that the run looks at between its steps, so
// it ends with exit code 1 after removing its semaphores, never half-way through a write.
#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#include "forwarder/run.h"
#include "forwarder/state.h"
#include "platform/environment.h"
#include "platform/real_clock.h"
#include "platform/real_console.h"
#include "platform/real_disk.h"

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_stop_signal(int sig) { g_stop_signal = sig; }

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Restarted calls: file and console I/O go on undisturbed; the long waits sleep one tick at
  // a time and look at the flag after each.
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
  // Output into a closed pipe must fail as a write, not kill the run while the mailer is held
  // off by our semaphores.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  install_signal_handlers();

  mailpal::Environment env = mailpal::Environment::from_process();
  mailpal::RealDisk disk(env);
  mailpal::RealClock clock;
  mailpal::RealConsole console;
  mailpal::Services services{disk, clock, console, env};

  mailpal::ForwarderState state;
  state.stop_flag = &g_stop_signal;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = mailpal::run_mailpal(args, state, services);
  console.flush();
  return code;
}
