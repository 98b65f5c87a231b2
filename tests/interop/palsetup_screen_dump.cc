// Runs palsetup on a fake screen, keyboard, clock and disk, plays a few keys, and writes the
// 80x25 cells it shows when it next waits for a key as a PC text-mode memory image (.BIN: a
// CP437 character and its attribute per cell, 160 bytes a row). scripts/screenshot.sh renders
// that image with ansilove, so the picture in the README shows exactly the program's cells.
//
//   palsetup_screen_dump OUT.BIN [CONFIG] [KEY...]
//
// CONFIG is a MAILPAL.CFG to load (a host file; "-" for none). KEY is one of enter, esc, up,
// down, left, right, tab, home, f1, or text:WORDS for typed characters.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_disk.h"
#include "platform/fake/fake_keyboard.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_stop_request_hold.h"
#include "platform/keyboard.h"
#include "setup/frame.h"
#include "setup/state.h"
#include "setup/toolkit/toolkit.h"

namespace {

bool add_key(mailpal::ScriptedKeyboard& keys, const std::string& word) {
  static const std::map<std::string, uint16_t> kNamed = {
      {"enter", mailpal::key::kEnter}, {"esc", mailpal::key::kEsc},
      {"up", mailpal::key::kUp},       {"down", mailpal::key::kDown},
      {"left", mailpal::key::kLeft},   {"right", mailpal::key::kRight},
      {"tab", mailpal::key::kTab},     {"home", mailpal::key::kHome},
      {"f1", mailpal::key::kF1},
  };
  if (word.rfind("text:", 0) == 0) {
    keys.type(word.substr(5));
    return true;
  }
  auto it = kNamed.find(word);
  if (it == kNamed.end()) return false;
  keys.add(it->second);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.BIN [CONFIG|-] [KEY...]\n", argv[0]);
    return 2;
  }
  mailpal::FakeScreen screen;
  mailpal::FakeClock clock;
  mailpal::ScriptedKeyboard keys;
  mailpal::FakeDisk disk;
  mailpal::Environment environment;
  if (argc > 2 && std::string(argv[2]) != "-") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 2;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    disk.add_file("/MAILPAL.CFG", bytes);
  }
  for (int i = 3; i < argc; ++i) {
    if (!add_key(keys, argv[i])) {
      std::fprintf(stderr, "unknown key %s\n", argv[i]);
      return 2;
    }
  }

  mailpal::Toolkit toolkit(screen, keys);
  mailpal::SetupState state;
  mailpal::FakeStopRequestHold stop_requests;
  mailpal::SetupServices services{toolkit, clock, disk, environment, stop_requests};
  try {
    mailpal::run_palsetup({}, state, services);
    std::fprintf(stderr, "palsetup ended before the keys ran out\n");
    return 1;
  } catch (const mailpal::OutOfKeys&) {
    // The program now waits for the next key: this is the screen a sysop sees.
  }

  std::string image;
  for (int row = 0; row < mailpal::kScreenRows; ++row) {
    for (int col = 0; col < mailpal::kScreenCols; ++col) {
      const mailpal::Cell& cell = screen.at(row, col);
      image.push_back(static_cast<char>(cell.ch));
      image.push_back(static_cast<char>(cell.attr));
    }
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  std::fputs(screen.dump().c_str(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
