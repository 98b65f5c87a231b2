// palsetup: the full-screen editor of MAILPAL.CFG. Builds the real terminal, clock and disk,
// runs one session and leaves the terminal as it found it.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/real_clock.h"
#include "platform/real_disk.h"
#include "platform/terminal.h"
#include "setup/frame.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  mailpal::Environment environment = mailpal::Environment::from_process();
  mailpal::RealClock clock;
  mailpal::RealDisk disk(environment);
  mailpal::SetupState state;
  int code = 0;
  {
    auto terminal = mailpal::Terminal::open();
    if (!terminal.ok()) {
      std::fprintf(stderr, "palsetup: %s\n", terminal.error().reason.c_str());
      return 1;
    }
    mailpal::Toolkit toolkit((*terminal)->screen(), (*terminal)->keyboard());
    mailpal::SetupServices services{toolkit, clock, disk, environment};
    code = mailpal::run_palsetup(args, state, services);
    (*terminal)->restore();
  }
  // The full-screen mode has ended: the last words stay on the terminal, in yellow.
  std::fputs("\033[1;33m", stdout);
  std::fwrite(mailpal::kExitText.data(), 1, mailpal::kExitText.size(), stdout);
  std::fputs("\033[0m", stdout);
  std::fflush(stdout);
  if (!state.save_failure.empty()) {
    std::string text = "\n\xFE Setup is not saved. " + state.save_failure + "\n";
    std::fputs(mailpal::cp437_to_utf8(text).c_str(), stderr);
  }
  return code;
}
