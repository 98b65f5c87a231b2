// A netmail folder in memory for the tests of the reader, selection, copy writer and scan: a
// fake disk whose files take their times from a fake clock, a recording console, and a run
// state set up as start-up leaves it (deputy Jane Doe at 2:240/5000.7, watching SYSOP and
// JOHN SMITH, rejecting ROBOT), with the previous run at 09:00 and the clock at 10:00.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "common/test_record.h"
#include "forwarder/log.h"
#include "forwarder/message.h"
#include "forwarder/state.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_forwarding_disk.h"

namespace mailpal {

// A fixed text field written out by hand: the text, then NULs up to the width.
inline std::string field(std::string_view text, size_t width) {
  std::string out(text);
  out.resize(width, '\0');
  return out;
}
// A 16-bit word, low byte first.
inline std::string le16(int v) {
  auto u = static_cast<uint16_t>(v);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

// The names of a folder but the file of the MSGID serials, which every run that writes a copy
// keeps there.
inline std::vector<std::string> without_serial_file(std::vector<std::string> names) {
  std::erase(names, ".mailpal.ser");
  return names;
}

// The fields of a stored message that the tests vary; the rest are zero.
struct StoredMessage {
  std::string from = "John Smith";
  std::string to = "Sysop";
  std::string subject = "Meeting";
  int16_t orig_net = 100;
  int16_t orig_node = 10;
  int16_t dest_net = 234;
  int16_t dest_node = 56;
  // The header's zone words, taken only where no kludge gives the zones.
  int16_t dest_zone = 0;
  int16_t orig_zone = 0;
  uint16_t attribute = 0x0101;  // Private, Local
  // Read by nobody; a copy has 0 in both.
  uint16_t times_read = 3;
  uint16_t cost = 0x0BAD;
  std::string text = "Hello\r\0";

  std::string bytes() const {
    MessageHeader h;
    set_field_text(h.fromUserName, from);
    set_field_text(h.toUserName, to);
    set_field_text(h.subject, subject);
    set_field_text(h.DateTime, "06 Aug 94  23:59:58");
    h.timesRead = times_read;
    h.cost = cost;
    h.origNet = orig_net;
    h.origNode = orig_node;
    h.destNet = dest_net;
    h.destNode = dest_node;
    h.destZone = dest_zone;
    h.origZone = orig_zone;
    // Stored points that the reader must ignore: the kludges alone give them.
    h.destPoint = 9;
    h.origPoint = 9;
    h.replyTo = 0x1234;
    h.Attribute = attribute;
    h.nextReply = 0x5678;
    auto head = encode_header(h);
    return std::string(reinterpret_cast<const char*>(head.data()), head.size()) + text;
  }
};

// A disk whose files opened for reading fail with EIO once `good` bytes have been read from
// them, as a failing sector does.
class FailingReadsDisk : public ForwardingDisk {
 public:
  FailingReadsDisk(Disk& inner, size_t good) : ForwardingDisk(inner), good_(good) {}
  Result<std::unique_ptr<File>> open(std::string_view p, OpenMode m) override {
    auto f = ForwardingDisk::open(p, m);
    if (!f.ok() || !is_reading(m)) return f;
    return std::unique_ptr<File>(std::make_unique<FailingFile>(std::move(*f), good_));
  }

 private:
  class FailingFile : public ForwardingFile {
   public:
    FailingFile(std::unique_ptr<File> inner, size_t good)
        : ForwardingFile(std::move(inner)), left_(good) {}
    Result<size_t> read(char* buf, size_t n) override {
      if (left_ == 0) return error_from_errno(EIO);
      auto r = ForwardingFile::read(buf, std::min(n, left_));
      if (r.ok()) left_ -= *r;
      return r;
    }

   private:
    size_t left_;
  };
  size_t good_;
};

class NetmailFixture : public ::testing::Test {
 protected:
  static constexpr std::string_view kFolder = "/FIDO/NETMAIL/";

  NetmailFixture() : disk(std::function<FileTime()>([this] { return clock.now(); })) {
    clock.set_local(1994, 8, 7, 10, 0, 0);
    config = TestRecord{.deputy_address = "2:240/5000.7@fidonet"}.record();
    settle();
    state.netmail = NetmailFolder(state.settings.netmail.dos);
    state.previous_run_time = at(9, 0, 0);
    disk.add_folder(kFolder);
  }

  // The run's settings from config as it stands, as start-up reads them.
  void settle() { state.settings = read_settings(config, env, disk); }

  // A moment of 7 August 1994 (the fake clock runs on UTC).
  static FileTime at(int hour, int minute, int second, int32_t nsec = 0) {
    return {seconds_from_civil(1994, 8, 7, hour, minute, second), nsec};
  }

  // Stores a file in the netmail folder, by default at 09:30, between the previous run and now.
  // Another program's write comes a microsecond after whatever happened before it, so the
  // folder's modification time shows it, as a real folder's does.
  void store(std::string_view name, std::string_view bytes, FileTime t = at(9, 30, 0)) {
    clock.advance(std::chrono::microseconds(1));
    disk.add_file(std::string(kFolder) + std::string(name), bytes, t);
    disk.set_mtime(kFolder, clock.now());
  }
  void store(std::string_view name, const StoredMessage& m, FileTime t = at(9, 30, 0)) {
    store(name, m.bytes(), t);
  }
  std::string file(std::string_view name) const {
    return disk.read_file(std::string(kFolder) + std::string(name)).value_or("<missing>");
  }
  bool has(std::string_view name) const {
    return disk.read_file(std::string(kFolder) + std::string(name)).has_value();
  }
  // The run's mark as the scan takes it, for tests that read messages without the scan.
  void take_mark() { state.scan_mark = clock.now(); }
  // Opens the log as the run does before the scan.
  void open_run_log() {
    disk.add_folder("/FIDO");
    open_log(state, services);
    console.out_text.clear();
  }
  std::string log() const { return disk.read_file("/FIDO/MAILPAL.LOG").value_or(""); }

  FakeClock clock;
  FakeDisk disk;
  FakeConsole console;
  Environment env;
  Services services{disk, clock, console, env};
  ConfigRecord config;
  ForwarderState state;
  CurrentMessage current;  // the message in hand, as the scan keeps it
};

}  // namespace mailpal
