// mailpal: builds the real platform services, runs the forwarder once and returns its exit
// code. A stop request from outside (SIGTERM, SIGINT, SIGHUP; Ctrl+C, Ctrl+Break or closing
// the console on Windows) only sets a flag that the run looks at between its steps, so it ends
// with exit code 1 after removing its semaphores, never half-way through a write.
#include <string>
#include <vector>

#include "forwarder/run.h"
#include "forwarder/state.h"
#include "platform/environment.h"
#include "platform/host.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  mailpal::use_host_locale();
  const volatile std::sig_atomic_t* stop_flag = mailpal::install_stop_requests();

  mailpal::Environment env = mailpal::Environment::from_process();
  mailpal::HostDisk disk(env);
  mailpal::HostClock clock;
  mailpal::HostConsole console;
  mailpal::Services services{disk, clock, console, env};

  mailpal::ForwarderState state;
  state.stop_flag = stop_flag;
  const std::vector<std::string> args = mailpal::program_arguments(argc, argv);
  const int code = mailpal::run_mailpal(args, state, services);
  console.flush();
  mailpal::stop_requests_done();
  return code;
}
