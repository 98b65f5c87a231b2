// palsetup: the full-screen editor of MAILPAL.CFG. Builds the real terminal, clock and disk,
// runs one session and leaves the terminal as it found it.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/host.h"
#include "platform/process.h"
#include "setup/command_line.h"
#include "setup/frame.h"

int main(int argc, char** argv) {
  mailpal::use_host_locale();
  std::vector<std::string> args = mailpal::program_arguments(argc, argv);
  // Options are answered before the terminal is taken, so they work in a pipe too.
  const mailpal::SetupCommand command = mailpal::parse_setup_command_line(args);
  switch (command.action) {
    case mailpal::SetupCommand::kHelp:
      std::fwrite(mailpal::kSetupUsage.data(), 1, mailpal::kSetupUsage.size(), stdout);
      return 0;
    case mailpal::SetupCommand::kVersion:
      std::fwrite(mailpal::kSetupVersion.data(), 1, mailpal::kSetupVersion.size(), stdout);
      return 0;
    case mailpal::SetupCommand::kRefused:
      std::fprintf(stderr, "palsetup: unknown option %s\n", command.refused.c_str());
      std::fwrite(mailpal::kSetupUsage.data(), 1, mailpal::kSetupUsage.size(), stderr);
      return 1;
    case mailpal::SetupCommand::kEdit:
      break;
  }
  mailpal::Environment environment = mailpal::Environment::from_process();
  mailpal::HostClock clock;
  mailpal::HostDisk disk(environment);
  if (!args.empty()) {
    mailpal::Status folder = mailpal::check_config_folder(disk, args[0]);
    if (!folder.ok()) {
      std::fprintf(stderr, "palsetup: %s\n", folder.error().reason.c_str());
      return 1;
    }
  }
  mailpal::SetupState state;
  int code = 0;
  {
    auto terminal = mailpal::HostTerminal::open();
    if (!terminal.ok()) {
      std::fprintf(stderr, "palsetup: %s\n", terminal.error().reason.c_str());
      return 1;
    }
    mailpal::Toolkit toolkit((*terminal)->screen(), (*terminal)->keyboard());
    mailpal::SetupServices services{toolkit, clock, disk, environment,
                                    mailpal::host_stop_request_hold()};
    code = mailpal::run_palsetup(args, state, services);
    (*terminal)->restore();
    // The full-screen mode has ended: the last words stay on the terminal.
    (*terminal)->write_last_words(mailpal::kExitText);
  }
  if (!state.save_failure.empty()) {
    // The last words ended their line: the message starts on a line of its own.
    mailpal::print_error("\xFE Setup is not saved. " + state.save_failure + "\n");
  }
  return code;
}
