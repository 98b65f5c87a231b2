#include "forwarder/scan.h"

#include <bitset>
#include <cstdio>
#include <memory>
#include <string>

#include "forwarder/copy_writer.h"
#include "forwarder/reader.h"
#include "forwarder/selection.h"

namespace mailpal {

bool scan_netmail_folder(ForwarderState& state, Services& services) {
  // The mark comes before the first search: a message stored from now on is either beyond the
  // highest number or newer than the mark, and is left to the next run, whose bounds start at
  // this mark.
  state.scan_mark = services.clock.mark();
  int16_t highest = survey_highest_message_number(state, services);

  auto search = services.disk.find(netmail_folder(state) + "\\*.MSG");
  if (!search.ok()) return true;
  // Two names can give one number (0012.MSG and 12.MSG); the message is examined once, so it
  // is never forwarded twice.
  auto examined = std::make_unique<std::bitset<65536>>();
  std::string name;
  while ((*search)->next(name)) {
    if (state.stop_requested()) return false;
    auto n = message_number(name);
    if (!n) continue;
    if (!state.quiet_mode) {
      if (state.current.own_copy) services.console.out("\n");
      char line[40];
      std::snprintf(line, sizeof line, "\r\xFE Checking message %3d\r", *n);
      services.console.out(line);
    }
    // Copies written during this walk are numbered above highest and are not examined.
    if (*n > highest) continue;
    size_t slot = static_cast<uint16_t>(*n);
    if (examined->test(slot)) continue;
    examined->set(slot);
    if (!check_message(state, services, *n)) return false;
  }
  return true;
}

}  // namespace mailpal
