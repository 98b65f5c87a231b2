// A stored message of arbitrary bytes through a whole forwarder run on a fake disk: the reader,
// the selection and the copy writer. Beside the fuzzed message (2.MSG, and 3.MSG, the same
// bytes addressed to a watched name so that most inputs are copied) lies 1.MSG, read first,
// whose every byte that is not structure is the marker 0xB2. Checks beyond "no crash": a copy
// exists exactly when the message is selected; its header is 190 bytes with the fields of the
// input and the deputy; its text ends with its one NUL; its body is the input's body; and no
// byte of the earlier message shows up in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/text.h"
#include "forwarder/message.h"
#include "forwarder/run.h"
#include "forwarder/state.h"
#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"

namespace mailpal::fuzz {
namespace {

constexpr char kMarker = '\xB2';

FileTime at(int hour, int minute, int second) {
  return {seconds_from_civil(1994, 8, 7, hour, minute, second), 0};
}

std::string config_bytes() {
  ConfigRecord c = base_config();
  set_field_text(c.deputy_address, "2:240/5000.7@fidonet");
  set_field_text(c.include_names[1], "JOHN SMITH");
  set_field_text(c.exclude_names[0], "ROBOT");
  set_field_text(c.active_timeslot, "00:00-24:00");
  c.netmail_flags = kFlagCrash | kFlagKill;
  return record_bytes(c);
}

// The earlier message: forwarded, with long fields, a domain, long lines and an unended last
// line, all of the marker where the format allows any byte.
std::string marker_message() {
  std::string m(190, kMarker);
  std::string to = "SYSOP";
  m.replace(36, to.size() + 1, to + '\0');  // the bytes behind the name's NUL stay markers
  m += "\x01MSGID: 1:2/3@" + std::string(60, kMarker) + " 12345678\r";
  m += "\x01" "FMPT 3\r";
  m += std::string(5000, kMarker) + "\r";
  m += std::string(100, kMarker) + "\r\r";
  m += std::string(3000, kMarker);  // no CR, no NUL: the file just ends
  return m;
}

struct Expected {
  bool forwarded = false;
  std::string body;  // the copy's body as the input's text gives it
};

// What the copy of input must hold, worked out from the input's bytes alone.
Expected expect(const std::string& input) {
  Expected e;
  std::string head = input.substr(0, std::min<size_t>(input.size(), 190));
  head.resize(190, '\0');
  std::string to = ascii_upper(field_text(std::span<const char>(head.data() + 36, 36)));
  std::string from = ascii_upper(field_text(std::span<const char>(head.data(), 36)));

  // The text: up to its NUL, without LF bytes.
  std::string text;
  for (size_t i = 190; i < input.size(); ++i) {
    if (input[i] == '\0') break;
    if (input[i] != '\n') text += input[i];
  }
  // The kludge block: empty lines passed over, lines beginning with 0x01 examined, until the
  // first other line, a line that fills the 2047-byte buffer, or a last line without its CR.
  bool own_copy = false;
  size_t pos = 0;
  for (;;) {
    size_t cr = text.find('\r', pos);
    size_t len = (cr == std::string::npos ? text.size() : cr) - pos;
    bool whole = cr != std::string::npos;
    if (whole && len == 0) {
      pos = cr + 1;
      continue;
    }
    if (!whole || len + 1 >= kTextLineLimit || text[pos] != '\x01') break;
    if (text.compare(pos + 1, 12, "PID: MAILPAL") == 0) own_copy = true;
    pos = cr + 1;
  }
  e.body = text.substr(std::min(pos, text.size()));
  if (e.body.empty() || e.body.back() != '\r') e.body += '\r';
  e.forwarded = (to == "SYSOP" || to == "JOHN SMITH") && !from.starts_with("ROBOT") && !own_copy;
  return e;
}

uint16_t word(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                               static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

void check_copy(const std::string& input, const std::string& copy, const Expected& e,
                bool check_marker) {
  std::string head = input.substr(0, std::min<size_t>(input.size(), 190));
  head.resize(190, '\0');
  FUZZ_CHECK(copy.size() > 190, "copy shorter than a header");
  FUZZ_CHECK(copy.compare(0, 36, head, 0, 36) == 0, "fromUserName not as read");
  FUZZ_CHECK(copy.compare(36, 36, std::string("Jane Doe") + std::string(28, '\0')) == 0,
             "toUserName not the deputy's");
  FUZZ_CHECK(copy.compare(72, 72, head, 72, 72) == 0, "subject not as read");
  FUZZ_CHECK(copy.compare(144, 20, std::string("07 Aug 94  10:00:00") + '\0') == 0,
             "DateTime not the time of writing");
  struct Word {
    size_t offset;
    uint16_t value;
  };
  const Word words[] = {
      {164, 0},
      {166, 5000},
      {168, word(head, 168)},
      {170, 0},
      {172, word(head, 172)},
      {174, 240},
      {176, 2},
      {180, 7},
      {184, word(head, 184)},
      {186, static_cast<uint16_t>(kFlagCrash | kFlagKill | (word(head, 186) & kFileAttached))},
      {188, word(head, 188)},
  };
  for (const Word& w : words) {
    FUZZ_CHECK(word(copy, w.offset) == w.value, "header word at " + std::to_string(w.offset));
  }

  std::string text = copy.substr(190);
  FUZZ_CHECK(text.starts_with("\x01MSGID: "), "text does not start with the MSGID");
  FUZZ_CHECK(text.find('\0') == text.size() - 1, "text does not end with its one NUL");
  const std::string notes =
      "\x01PID: MAILPAL+ 3.40\r";
  FUZZ_CHECK(text.find(notes) != std::string::npos, "no PID kludge");
  const std::string forwarded_on = "* Forwarded on Sun Aug 07 10:00:00 1994\r* Originally to ";
  size_t note = text.find(forwarded_on);
  FUZZ_CHECK(note != std::string::npos, "no forward notes");
  size_t body_start = text.find("\r\r", note + forwarded_on.size());
  FUZZ_CHECK(body_start != std::string::npos, "forward note not ended by two CRs");
  std::string body = text.substr(body_start + 2, text.size() - 1 - (body_start + 2));
  FUZZ_CHECK(body == e.body, "body differs from the input's body");
  if (check_marker) {
    // The header's words are numbers, which may hold the marker's value by chance; the text
    // fields and the whole text may not.
    FUZZ_CHECK(copy.find(kMarker) >= 164 && copy.find(kMarker, 190) == std::string::npos,
               "a byte of the earlier message");
  }
}

void run_one(const std::string& input) {
  FakeClock clock;
  clock.set_local(1994, 8, 7, 10, 0, 0);
  FakeDisk disk(std::function<FileTime()>([&clock] { return clock.now(); }));
  disk.add_file("/MAILPAL.CFG", config_bytes());
  disk.add_folder("/FIDO/SEMA");
  disk.add_file("/FIDO/NETMAIL/MAILPAL.TIM", "", at(9, 0, 0));
  disk.add_file("/FIDO/NETMAIL/1.MSG", marker_message(), at(9, 30, 0));
  disk.add_file("/FIDO/NETMAIL/2.MSG", input, at(9, 31, 0));
  // The same bytes for a watched name, so that the copy writer sees nearly every input.
  const std::string watched = [&] {
    std::string w = input;
    if (w.size() < 72) w.resize(72, '\0');
    w.replace(36, 6, std::string("SYSOP") + '\0');
    return w;
  }();
  disk.add_file("/FIDO/NETMAIL/3.MSG", watched, at(9, 32, 0));

  FakeConsole console;
  Environment env;
  Services services{disk, clock, console, env};
  ForwarderState state;
  int code = run_mailpal({"/D", "/Q"}, state, services);
  FUZZ_CHECK(code == 0, "exit code " + std::to_string(code) + ": " + console.err_text);
  FUZZ_CHECK(console.err_text.empty(), console.err_text);
  FUZZ_CHECK(disk.open_files() == 0, "files left open");

  // Copies are numbered from 4 in the order the messages are examined.
  const bool check_marker = input.find(kMarker) == std::string::npos;
  int next = 5;  // 4.MSG is the copy of 1.MSG
  FUZZ_CHECK(disk.read_file("/FIDO/NETMAIL/4.MSG").has_value(), "earlier message not copied");
  for (const std::string* m : {&input, &watched}) {
    // A message that is not selected gets no copy, so the next copy takes its number.
    Expected e = expect(*m);
    if (!e.forwarded) continue;
    // The input already addressed to the watched name: 3.MSG is the same message as 2.MSG
    // (a short file reads as its bytes and NULs after them), which the run forwards once.
    const auto as_read = [](std::string bytes) {
      if (bytes.size() < 190) bytes.resize(190, '\0');
      return bytes;
    };
    if (m == &watched && as_read(watched) == as_read(input)) continue;
    auto copy = disk.read_file("/FIDO/NETMAIL/" + std::to_string(next) + ".MSG");
    FUZZ_CHECK(copy.has_value(), "no copy of a selected message");
    check_copy(*m, *copy, e, check_marker);
    ++next;
  }
  FUZZ_CHECK(!disk.read_file("/FIDO/NETMAIL/" + std::to_string(next) + ".MSG"), "extra copy");
  // Nothing else in the folder but MAILPAL.TIM and the run's own hidden state (.mailpal.jnl,
  // .mailpal.fwd, ...): no temporary file, no stored message changed.
  std::vector<std::string> names = disk.list("/FIDO/NETMAIL");
  std::erase_if(names, [](const std::string& n) { return upper_name(n).starts_with(".MAILPAL."); });
  FUZZ_CHECK(names.size() == static_cast<size_t>(next - 1) + 1,
             "unexpected file in the netmail folder");
  FUZZ_CHECK(disk.read_file("/FIDO/NETMAIL/2.MSG") == input, "stored message changed");
  FUZZ_CHECK(disk.list("/FIDO/SEMA").size() == 1, "semaphores left behind");  // FDRESCAN.NOW
}

}  // namespace
}  // namespace mailpal::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  mailpal::fuzz::run_one(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
