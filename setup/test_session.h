// Test support for whole setup sessions: a keyboard that plays a script of keys, pauses (a key
// that comes only after some ticks) and looks (a test's function run when the program next
// asks for a key, so it sees the screen as the sysop would before pressing it); and a fixture
// that runs palsetup on a fake screen, disk and clock and helps script the menus.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "common/config_record.h"
#include "common/test_record.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_stop_request_hold.h"
#include "setup/frame.h"
#include "setup/state.h"
#include "setup/toolkit/toolkit.h"

namespace mailpal::testing {

class SessionKeyboard : public Keyboard {
 public:
  explicit SessionKeyboard(FakeClock& clock) : clock_(clock) {}

  void key(uint16_t k) { script_.push_back(k); }
  void keys(std::initializer_list<uint16_t> ks) {
    for (uint16_t k : ks) key(k);
  }
  void type(std::string_view text) {
    for (char c : text) key(key::chr(static_cast<uint8_t>(c)));
  }
  // The next key is pressed only after the clock has waited for this many more ticks.
  void pause(int ticks) { script_.push_back(Pause{ticks, -1}); }
  // Runs look when the program next asks for a key (status or read).
  void look(std::function<void()> look) { script_.push_back(std::move(look)); }

  bool key_waiting() override {
    settle();
    return !script_.empty() && std::holds_alternative<uint16_t>(script_.front());
  }
  uint16_t read_key() override {
    settle();
    // A read waits for the key, so a pause still running simply ends.
    if (!script_.empty() && std::holds_alternative<Pause>(script_.front())) {
      script_.pop_front();
      settle();
    }
    if (script_.empty() || !std::holds_alternative<uint16_t>(script_.front())) throw OutOfKeys();
    uint16_t k = std::get<uint16_t>(script_.front());
    script_.pop_front();
    ++reads_;
    return k;
  }
  void flush() override { ++flushes_; }

  int remaining() const { return static_cast<int>(script_.size()); }
  int reads() const { return reads_; }
  int flushes() const { return flushes_; }

 private:
  struct Pause {
    int ticks;
    int until;  // clock sleeps at which it ends; -1 until it first comes up
  };
  // Runs the looks at the front and ends a pause whose time has come.
  void settle() {
    for (;;) {
      if (script_.empty()) return;
      if (auto* f = std::get_if<std::function<void()>>(&script_.front())) {
        auto look = std::move(*f);
        script_.pop_front();
        look();
        continue;
      }
      if (auto* p = std::get_if<Pause>(&script_.front())) {
        if (p->until < 0) p->until = clock_.sleeps() + p->ticks;
        if (clock_.sleeps() < p->until) return;
        script_.pop_front();
        continue;
      }
      return;
    }
  }

  FakeClock& clock_;
  std::deque<std::variant<uint16_t, Pause, std::function<void()>>> script_;
  int reads_ = 0;
  int flushes_ = 0;
};

// A new configuration's file as the setup program writes it: zeros but the version words.
inline std::string new_config_bytes() {
  std::string b(kConfigRecordSize, '\0');
  b[12] = 3;
  b[14] = 40;
  return b;
}

// Bytes of a fixed field of the given size: text then zeros.
inline std::string field_bytes(std::string_view text, size_t size) {
  std::string b(text);
  b.resize(size, '\0');
  return b;
}

// Everything one run of the setup program talks to.
struct World {
  FakeScreen screen;
  FakeClock clock;
  SessionKeyboard keys{clock};
  Toolkit toolkit{screen, keys};
  FakeDisk disk;
  Environment environment;
  SetupState state;
  FakeStopRequestHold stop_requests;
  SetupServices services{toolkit, clock, disk, environment, stop_requests};
};

class SetupSession : public ::testing::Test {
 protected:
  // Main-menu rows.
  enum Row {
    kPaths = 0,
    kName = 1,
    kAddress = 2,
    kInclude = 3,
    kExclude = 4,
    kFlags = 5,
    kDays = 6,
    kSlot = 7,
    kAbout = 8,
    kSave = 9,
    kAbort = 10,
  };

  FakeScreen& screen() { return w_->screen; }
  FakeClock& clock() { return w_->clock; }
  SessionKeyboard& keys() { return w_->keys; }
  FakeDisk& disk() { return w_->disk; }
  Environment& environment() { return w_->environment; }
  SetupState& state() { return w_->state; }
  FakeStopRequestHold& stop_requests() { return w_->stop_requests; }

  // A new world for the next case of a table.
  void reset() {
    w_ = std::make_unique<World>();
    main_at = 0;
  }

  int run(std::vector<std::string> args = {}) {
    int code = run_palsetup(args, w_->state, w_->services);
    EXPECT_EQ(keys().remaining(), 0) << "keys left over\n" << screen().dump();
    return code;
  }

  // Moves a menu's highlight from where it stands to row and presses Enter.
  void choose(int& cursor, int row) {
    for (; cursor < row; ++cursor) keys().key(key::kDown);
    for (; cursor > row; --cursor) keys().key(key::kUp);
    keys().key(key::kEnter);
  }
  void menu(int row) { choose(main_at, row); }
  // Esc in a menu: the next call starts on the first entry.
  void escape(int& cursor) {
    keys().key(key::kEsc);
    cursor = 0;
  }
  // Quit & Save answered with Enter (the preset Y).
  void save() {
    menu(kSave);
    keys().key(key::kEnter);
  }
  void abort() { menu(kAbort); }

  void put_config(const std::string& bytes, std::string_view name = "/MAILPAL.CFG") {
    disk().add_file(name, bytes);
    disk().clear_events();
  }
  void put_config(const ConfigRecord& r) { put_config(record_bytes(r)); }
  std::string saved(std::string_view name = "/MAILPAL.CFG") {
    auto b = disk().read_file(name);
    return b ? *b : std::string("<no file>");
  }
  ConfigRecord saved_record() {
    std::string b = saved();
    return decode_config(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  }

  // A record as a file of the current layout holds it.
  static ConfigRecord current_record() { return version_340_record(); }

  int main_at = 0;

 private:
  std::unique_ptr<World> w_ = std::make_unique<World>();
};

}  // namespace mailpal::testing
