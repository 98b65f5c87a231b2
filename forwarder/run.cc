#include "forwarder/run.h"

#include <optional>

#include "forwarder/log.h"
#include "forwarder/scan.h"
#include "forwarder/semaphores.h"
#include "forwarder/startup.h"
#include "forwarder/window.h"

namespace mailpal {

namespace {

// A run that ends early, once the log may be open: nothing of ours is left behind, neither the
// semaphores that hold the mailer off nor a copy that was not finished. The run timestamp is
// not renewed, so the next run looks at the same messages again.
int end_failed_run(ForwarderState& state, Services& services) {
  state.netmail.abandon_copy(services.disk);
  remove_own_semaphores(state, services);
  close_log(state);
  return 1;
}

void print_name_counts(const ForwarderState& state, Console& console) {
  if (state.quiet_mode) return;
  console.out("\xFE " + std::to_string(state.include_count) + " names active to search...\n");
  console.out("\xFE " + std::to_string(state.exclude_count) + " names active to reject...\n");
}

// The run itself; run_mailpal ends its output on every way out.
int run_steps(const std::vector<std::string>& args, ForwarderState& state, Services& services) {
  Console& console = services.console;
  if (auto code = start_up(args, state, services)) return *code;
  if (state.stop_requested()) return 1;
  if (auto code = apply_activity_window(state, services)) return *code;
  if (state.stop_requested()) return 1;

  open_log(state, services);
  if (!begin_semaphore_handshake(state, services)) return end_failed_run(state, services);

  print_name_counts(state, console);
  read_previous_run_time(state, services);
  if (state.stop_requested() || !scan_netmail_folder(state, services)) {
    return end_failed_run(state, services);
  }

  // The scan is complete from here on: even when a signal asks us to stop now, the
  // bookkeeping that keeps the next run from forwarding these messages again is finished (the
  // rescan request without its one-second wait), and only the exit code tells of the signal.
  // A timestamp that cannot be written ends the run with its error, once the rest of the
  // clean-up is done: our semaphores go and the copies written are still sent.
  const Status renewed = write_run_timestamp(state, services);
  if (!state.quiet_mode) console.out("\n\xFE Closing all files...");
  close_log(state);
  end_semaphore_handshake(state, services);
  if (!renewed.ok()) {
    report_timestamp_failure(state, services, renewed.error());
    return 1;
  }
  if (state.stop_requested()) return 1;
  if (!state.quiet_mode) console.out("\n\xFE Done ...");
  return 0;
}

}  // namespace

int run_mailpal(const std::vector<std::string>& args, ForwarderState& state, Services& services) {
  const int code = run_steps(args, state, services);
  services.console.end_output();
  return code;
}

}  // namespace mailpal
