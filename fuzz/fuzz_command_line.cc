// The command line of mailpal: arbitrary argument vectors (the input cut at NUL bytes) through
// whole runs on a fake disk that holds a valid configuration, both in the current folder and in
// the folder that MAILPAL names. Checks: the exit code is 0 or 1; an unknown option ends the run
// with exactly "Unknow flag specified" and nothing touched; otherwise whatever the run did, no
// semaphore of ours, no temporary copy and no open file is left, and the configuration is
// never written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "forwarder/run.h"
#include "forwarder/state.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"

namespace mailpal::fuzz {
namespace {

std::string config_bytes() {
  ConfigRecord c = base_config();
  set_field_text(c.deputy_address, "2:240/5000.7");
  set_field_text(c.active_timeslot, "08:00-12:30");
  return record_bytes(c);
}

// How the run refuses the first option it does not know, if any: options are taken from left
// to right; a dash word that is none of the program's own is refused as well.
enum class Refusal { kNone, kUnknownFlag, kDashWord };

Refusal first_refusal(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--check" || a == "--list" || a == "-h" || a == "--help" || a == "--version") {
      continue;
    }
    if (a.size() > 1 && a[0] == '-') return Refusal::kDashWord;
    if (a.empty() || a[0] != '/') continue;
    char letter = a.size() > 1 ? a[1] : '\0';
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter != 'C' && letter != 'D' && letter != 'Q') return Refusal::kUnknownFlag;
  }
  return Refusal::kNone;
}

void run_one(const std::string& input) {
  std::vector<std::string> args;
  size_t start = 0;
  for (;;) {
    size_t nul = input.find('\0', start);
    args.push_back(input.substr(start, nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  if (args.size() > 16) return;

  FakeClock clock;
  clock.set_local(1994, 8, 7, 10, 0, 0);
  Environment env({{"MAILPAL", "C:\\BBS"}, {"TASK", "3"}});
  FakeDisk disk(std::function<FileTime()>([&clock] { return clock.now(); }), env);
  disk.add_file("/MAILPAL.CFG", config_bytes());
  disk.add_file("/BBS/MAILPAL.CFG", config_bytes());
  disk.add_file("/BBS/OTHER.CFG", config_bytes());
  disk.add_folder("/FIDO/SEMA");
  disk.add_file("/FIDO/NETMAIL/MAILPAL.TIM", "",
                {seconds_from_civil(1994, 8, 7, 9, 0, 0), 0});
  disk.add_file("/FIDO/NETMAIL/1.MSG", std::string(36, '\0') + "SYSOP" +
                                           std::string(190 - 41, '\0') + "Hello\r",
                {seconds_from_civil(1994, 8, 7, 9, 30, 0), 0});
  disk.clear_events();
  const auto before = snapshot(disk);

  FakeConsole console;
  Services services{disk, clock, console, env};
  ForwarderState state;
  int code = run_mailpal(args, state, services);

  FUZZ_CHECK(code == 0 || code == 1, "exit code " + std::to_string(code));
  FUZZ_CHECK(disk.open_files() == 0, "files left open");
  // --help, -h and --version answer whatever else the line holds, and start no run.
  const bool answers = std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return a == "--help" || a == "-h" || a == "--version";
  });
  if (answers) {
    FUZZ_CHECK(code == 0, "--help or --version must end with 0");
    FUZZ_CHECK(disk.events().empty(), "--help or --version touched the disk");
  } else if (const Refusal refusal = first_refusal(args); refusal != Refusal::kNone) {
    FUZZ_CHECK(code == 1, "an unknown option must end the run with 1");
    if (refusal == Refusal::kUnknownFlag) {
      FUZZ_CHECK(console.all_text == "Unknow flag specified\n", console.all_text);
    } else {
      FUZZ_CHECK(console.all_text.starts_with("\xFE Unknown option -"), console.all_text);
    }
    FUZZ_CHECK(console.screen.empty(), "banner shown before the option was refused");
    FUZZ_CHECK(disk.events().empty(), "an unknown option touched the disk");
  }
  const auto after = snapshot(disk);
  for (const char* cfg : {"/MAILPAL.CFG", "/BBS/MAILPAL.CFG", "/BBS/OTHER.CFG"}) {
    FUZZ_CHECK(after.at(cfg) == before.at(cfg), std::string("configuration written: ") + cfg);
  }
  for (const auto& [path, bytes] : after) {
    const std::string left = left_of_ours(path);
    FUZZ_CHECK(left.empty(), left + path);
  }
}

}  // namespace
}  // namespace mailpal::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  mailpal::fuzz::run_one(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
