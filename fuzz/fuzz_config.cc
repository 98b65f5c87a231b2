// A configuration file of arbitrary length and bytes through a whole forwarder run on a fake
// disk. Bytes behind the first 1136, which the forwarder never reads, give the TASK value, so
// the task substitution of the log path is fuzzed with the record. Checks: the run ends with
// 0 or 1, the name counts are 0 to 10 and agree with the lists, every text field the run
// derived stays within its width, a refused record leaves the disk untouched, and no
// semaphore of ours and no open file is left behind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "common/config_record.h"
#include "common/text.h"
#include "forwarder/run.h"
#include "forwarder/state.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"

namespace mailpal::fuzz {
namespace {

int16_t leading_names(const std::string& record, size_t offset) {
  int16_t n = 0;
  while (n < 10 && offset + 40 * static_cast<size_t>(n) < record.size() &&
         record[offset + 40 * static_cast<size_t>(n)] != '\0') {
    ++n;
  }
  return n;
}

void run_one(const std::string& input) {
  FakeClock clock;
  clock.set_local(1994, 8, 7, 10, 0, 0);  // a Sunday
  FakeDisk disk(std::function<FileTime()>([&clock] { return clock.now(); }));
  std::string record = input.substr(0, std::min<size_t>(input.size(), kConfigRecordSize));
  disk.add_file("/MAILPAL.CFG", input);
  disk.add_folder("/FIDO/SEMA");
  disk.add_file("/FIDO/NETMAIL/MAILPAL.TIM", "",
                {seconds_from_civil(1994, 8, 7, 9, 0, 0), 0});
  // A message for the record's first include name, so that the copy writer works with the
  // fuzzed deputy name, address and flags.
  std::string message(190, '\0');
  message.replace(0, 10, "John Smith");
  if (record.size() > 226) {
    std::string to = field_text(std::span<const char>(record.data() + 226,
                                                      std::min<size_t>(40, record.size() - 226)));
    message.replace(36, std::min<size_t>(to.size(), 35), to.substr(0, 35));
  }
  message += "Hello\r";
  disk.add_file("/FIDO/NETMAIL/1.MSG", message, {seconds_from_civil(1994, 8, 7, 9, 30, 0), 0});
  disk.clear_events();
  const auto before = snapshot(disk);

  FakeConsole console;
  Environment env;
  if (input.size() > kConfigRecordSize) env.set("TASK", input.substr(kConfigRecordSize));
  Services services{disk, clock, console, env};
  ForwarderState state;
  int code = run_mailpal({"/Q"}, state, services);

  FUZZ_CHECK(code == 0 || code == 1, "exit code " + std::to_string(code));
  const Settings& settings = state.settings;
  const int16_t include_count = settings.include.count();
  const int16_t exclude_count = settings.exclude.count();
  FUZZ_CHECK(include_count >= 0 && include_count <= 10, "include_count");
  FUZZ_CHECK(exclude_count >= 0 && exclude_count <= 10, "exclude_count");
  FUZZ_CHECK(include_count == leading_names(record, 226), "include_count vs the list");
  FUZZ_CHECK(exclude_count == leading_names(record, 626), "exclude_count vs the list");
  // The substituted log path stays within the width of its field.
  FUZZ_CHECK(settings.log.dos.size() < 40, "log path overruns");
  FUZZ_CHECK(disk.open_files() == 0, "files left open");

  // The version test is on the 16-bit sum only, so even a short record can pass it.
  const bool version_ok = config_version_code(decode_config(record)) == 340;
  if (!version_ok) {
    FUZZ_CHECK(code == 1, "a refused record must end the run with 1");
    FUZZ_CHECK(console.err_text.find("\xFE Please run PALSETUP\n") != std::string::npos,
               console.err_text);
    FUZZ_CHECK(snapshot(disk) == before, "a refused record changed the disk");
    FUZZ_CHECK(disk.events().empty(), "a refused record wrote to the disk");
  }
  // The log, a file the run opened for appending, may carry any name, a message's among them.
  std::set<std::string> logs;
  bool log_is_2_msg = false;
  for (const auto& e : disk.events()) {
    if (e.kind != FakeDisk::Event::Kind::kAppended) continue;
    logs.insert(e.path);
    log_is_2_msg = log_is_2_msg || ascii_upper(e.path) == "/FIDO/NETMAIL/2.MSG";
  }
  // A copy, where one was written, carries the deputy's name cut to its field and the flags.
  auto copy = disk.read_file("/FIDO/NETMAIL/2.MSG");
  if (copy && code == 0 && !log_is_2_msg) {
    const std::string& deputy = settings.deputy_name;
    std::string to_field = deputy.substr(0, 35);
    to_field.resize(36, '\0');
    FUZZ_CHECK(copy->size() > 190 && copy->compare(36, 36, to_field) == 0, "copy's toUserName");
    const uint16_t attr = static_cast<uint16_t>(static_cast<uint8_t>((*copy)[186]) |
                                                static_cast<uint8_t>((*copy)[187]) << 8);
    FUZZ_CHECK(attr == settings.copy_flags, "copy's attribute word");
    const std::string note = "* Message to my mailpal " + deputy + " at " +
                             settings.deputy_address_text + "\r";
    FUZZ_CHECK(copy->find(note) != std::string::npos, "copy's first note");
    FUZZ_CHECK(copy->find('\0', 190) == copy->size() - 1, "copy's text and its one NUL");
  }
  // Whatever the paths name, our semaphores and temporary copies do not outlive the run (the
  // log may carry one of their names).
  for (const auto& [path, bytes] : snapshot(disk)) {
    if (logs.count(path)) continue;
    const std::string left = left_of_ours(path);
    FUZZ_CHECK(left.empty(), left + path);
  }
}

}  // namespace
}  // namespace mailpal::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  mailpal::fuzz::run_one(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
