// Arbitrary key sequences through whole palsetup sessions on a fake screen, disk and clock.
// Input: byte 0 picks the file found at start (none, 3.40, 3.30, another version, short, long),
// byte 1 the command-line argument; every further byte is one key (0x00-0x0F the special keys,
// others the printable character). A session ends when it ends or when the keys run out (the
// keyboard's out-of-keys exception). Checks: nothing but the configuration file is ever
// written (its temporary file only on the way to it), a saved file is always exactly 1136
// bytes with version 3.40, offset 1033 zero, only the six flag bits and the reserved bytes as
// loaded, and a file of another version is never touched.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_stop_request_hold.h"
#include "setup/config_file.h"
#include "setup/frame.h"
#include "setup/state.h"
#include "setup/toolkit/toolkit.h"

namespace mailpal::fuzz {
namespace {

constexpr uint16_t kSpecialKeys[16] = {
    key::kEnter, key::kEsc,       key::kTab,    key::kShiftTab, key::kUp,    key::kDown,
    key::kLeft,  key::kRight,     key::kHome,   key::kBackspace, key::kDelete, key::kF1,
    key::kEnter, key::kDown,      key::kUp,     key::kEsc};

// Keys as a sysop types them ahead: always one waiting until the script is used up, and then
// the session ends at the next read. So no wait of the program (the About window's scrolling)
// goes on for ever.
class FuzzKeyboard : public Keyboard {
 public:
  explicit FuzzKeyboard(std::deque<uint16_t> keys) : keys_(std::move(keys)) {}
  bool key_waiting() override { return true; }
  uint16_t read_key() override {
    if (keys_.empty()) throw OutOfKeys();
    uint16_t k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void flush() override {}

 private:
  std::deque<uint16_t> keys_;
};

std::string record_with_version(int major, int minor) {
  ConfigRecord r;
  r.version_major = static_cast<int16_t>(major);
  r.version_minor = static_cast<int16_t>(minor);
  for (size_t i = 0; i < r.reserved_lead.size(); ++i) r.reserved_lead[i] = static_cast<uint8_t>(0xA0 + i);
  for (size_t i = 0; i < r.reserved_tail.size(); ++i) r.reserved_tail[i] = static_cast<uint8_t>(i + 1);
  set_field_text(r.netmail_path, "C:\\FIDO\\NETMAIL");
  set_field_text(r.logging_file, "C:\\LOG\\MAIL$TASK$.LOG");
  set_field_text(r.deputy_name, "Jane Doe");
  set_field_text(r.include_names[0], "SYSOP");
  set_field_text(r.active_days, "XX-XX-X");
  r.active_days[7] = 'Z';
  set_field_text(r.active_timeslot, "08:00-12:30");
  r.netmail_flags = 0xFFFF;
  return record_bytes(r);
}

void run_one(const uint8_t* data, size_t size) {
  if (size < 2) return;
  std::string initial;
  bool has_file = true;
  bool foreign_version = false;
  switch (data[0] % 6) {
    case 0: has_file = false; break;
    case 1: initial = record_with_version(3, 40); break;
    case 2: initial = record_with_version(3, 30); break;
    case 3: initial = record_with_version(3, 20); foreign_version = true; break;
    case 4: initial = record_with_version(3, 40).substr(0, 100); break;
    default: initial = record_with_version(3, 40) + std::string(900, '\x55'); break;
  }
  // The argument and the file it names (a drive without a mapping is the host's root).
  struct Argument {
    const char* text;
    const char* path;
  };
  const Argument kArguments[] = {{nullptr, "/MAILPAL.CFG"},
                                 {"c:\\fido\\my.cfg", "/FIDO/MY.CFG"},
                                 {"averyveryverylongname.config", "/AVERYVER.CON"},
                                 {"MAILPAL.CFG", "/MAILPAL.CFG"}};
  const Argument& argument = kArguments[data[1] % 4];
  std::vector<std::string> args;
  if (argument.text) args.push_back(argument.text);
  const std::string path = argument.path;
  const std::string name = upper_name(path);

  std::deque<uint16_t> keys;
  for (size_t i = 2; i < size; ++i) {
    keys.push_back(data[i] < 16 ? kSpecialKeys[data[i]] : key::chr(data[i]));
  }

  FakeScreen screen;
  FakeClock clock;
  FuzzKeyboard keyboard(std::move(keys));
  Toolkit toolkit(screen, keyboard);
  FakeDisk disk;
  disk.add_file("/OTHER.CFG", record_with_version(3, 40));
  disk.add_folder("/FIDO/NETMAIL");
  if (has_file) {
    disk.add_file(path, initial);
    // Also a file of the default name when the session edits another, which must stay.
    if (path != "/MAILPAL.CFG") disk.add_file("/MAILPAL.CFG", initial);
  }
  disk.clear_events();
  const auto before = snapshot(disk);

  Environment environment({{"TASK", "4"}});
  SetupState state;
  FakeStopRequestHold stop_requests;
  SetupServices services{toolkit, clock, disk, environment, stop_requests};
  bool ended = false;
  int code = -1;
  try {
    code = run_palsetup(args, state, services);
    ended = true;
  } catch (const OutOfKeys&) {
  }
  if (ended) FUZZ_CHECK(code == 0, "exit code " + std::to_string(code));

  // Only the configuration file may have changed, and only into a whole record.
  for (const auto& e : disk.events()) {
    // The save flushes the configuration's folder, which changes nothing in it.
    if (e.kind == FakeDisk::Event::Kind::kFolderSynced) continue;
    const std::string touched = upper_name(e.path);
    // The save's temporary file, beside the configuration in its folder.
    const bool temporary = upper_name(e.path.substr(0, e.path.rfind('/'))) ==
                               upper_name(path.substr(0, path.rfind('/'))) &&
                           is_temporary_save_name(touched);
    FUZZ_CHECK(touched == name || temporary, "wrote " + e.path);
    if (e.kind == FakeDisk::Event::Kind::kRenamed) {
      FUZZ_CHECK(upper_name(e.to) == name, "renamed to " + e.to);
    }
  }
  auto after = snapshot(disk);
  auto saved = disk.read_file(path);
  if (has_file) FUZZ_CHECK(saved.has_value(), "configuration file gone");
  for (const auto& [p, bytes] : after) {
    // The configuration file itself, in the folder the argument named.
    if (upper_name(p) == name && upper_name(p.substr(0, p.rfind('/'))) ==
                                     upper_name(path.substr(0, path.rfind('/'))))
      continue;
    FUZZ_CHECK(before.count(p) && before.at(p) == bytes, "changed or new: " + p);
  }
  for (const auto& [p, bytes] : before) FUZZ_CHECK(after.count(p), "removed: " + p);
  if (foreign_version) FUZZ_CHECK(saved == initial, "a file of another version was written");

  const bool written = saved.has_value() && (!has_file || *saved != initial);
  if (written) {
    const std::string& b = *saved;
    FUZZ_CHECK(b.size() == kConfigRecordSize, "saved " + std::to_string(b.size()) + " bytes");
    FUZZ_CHECK(b[12] == 3 && b[13] == 0 && b[14] == 40 && b[15] == 0, "version not 3.40");
    FUZZ_CHECK(b[1033] == 0, "offset 1033 not zero");
    const uint16_t flags = static_cast<uint16_t>(static_cast<uint8_t>(b[1046]) |
                                                 static_cast<uint8_t>(b[1047]) << 8);
    uint16_t six = 0;
    for (uint16_t bit : kFlagBits) six |= bit;
    FUZZ_CHECK((flags & ~six) == 0, "flag bits beyond the six");
    std::string loaded = initial.substr(0, std::min<size_t>(initial.size(), kConfigRecordSize));
    loaded.resize(kConfigRecordSize, '\0');
    if (!has_file) loaded.assign(kConfigRecordSize, '\0');
    FUZZ_CHECK(b.compare(0, 12, loaded, 0, 12) == 0, "reserved_lead not as loaded");
    FUZZ_CHECK(b.compare(1048, 88, loaded, 1048, 88) == 0, "reserved_tail not as loaded");
    for (size_t f : {16u, 56u, 96u, 136u, 181u}) {
      const size_t width = f < 136 ? 40 : 45;
      FUZZ_CHECK(b.find('\0', f) < f + width, "text field without its NUL at " + std::to_string(f));
    }
  }
}

}  // namespace
}  // namespace mailpal::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  mailpal::fuzz::run_one(data, size);
  return 0;
}
