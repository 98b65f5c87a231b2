#include "forwarder/scan.h"

#include <cstdio>
#include <string>

#include "forwarder/copy_writer.h"
#include "forwarder/reader.h"
#include "forwarder/selection.h"

namespace mailpal {

bool scan_netmail_folder(ForwarderState& state, Services& services) {
  // The mark comes before the first search: a message stored from now on is either beyond the
  // highest number or newer than the mark, and is left to the next run, whose bounds start at
  // this mark.
  state.scan_mark = services.clock.now();
  int16_t highest = survey_highest_message_number(state, services);

  auto search = services.disk.find(netmail_folder(state) + "\\*.MSG");
  if (!search.ok()) return true;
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
    if (*n <= highest && !check_message(state, services, *n)) return false;
  }
  return true;
}

}  // namespace mailpal
