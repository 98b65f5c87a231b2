// A forwarder run in memory for the run-control tests: a fake disk whose files take their
// times from a fake clock, a recording console, an environment built by hand, and a valid
// configuration (3.40, all days active, 08:00-12:30) that tests change before writing it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "common/test_record.h"
#include "forwarder/run.h"
#include "forwarder/state.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_console.h"
#include "platform/fake/fake_disk.h"

namespace mailpal {

class RunFixture : public ::testing::Test {
 public:
  RunFixture() : disk(std::function<FileTime()>([this] { return clock.now(); })) {
    // Sunday 7 August 1994, 10:00:00 local time: inside the slot.
    clock.set_local(1994, 8, 7, 10, 0, 0);
    config = TestRecord{}.record();
    disk.add_folder("/FIDO/NETMAIL");
    disk.add_folder("/FIDO/SEMA");
  }

  static FileTime local_time(int year, int month, int day, int hour, int minute, int second,
                             int32_t nsec = 0) {
    return {seconds_from_civil(year, month, day, hour, minute, second), nsec};
  }

  void write_config(std::string_view path = "/MAILPAL.CFG") {
    auto bytes = encode_config(config);
    disk.add_file(path,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // The previous run's timestamp, 09:00:00 on the same day unless told otherwise.
  void write_timestamp(FileTime t = local_time(1994, 8, 7, 9, 0, 0)) {
    disk.add_file("/FIDO/NETMAIL/MAILPAL.TIM", "", t);
  }

  int run(std::vector<std::string> args = {}) { return run_mailpal(args, state, services); }

  bool semaphore_exists(std::string_view name) const {
    return disk.read_file("/FIDO/SEMA/" + std::string(name)).has_value();
  }

  FakeClock clock;
  FakeDisk disk;
  FakeConsole console;
  Environment env;
  Services services{disk, clock, console, env};
  ForwarderState state;
  ConfigRecord config;
};

}  // namespace mailpal
