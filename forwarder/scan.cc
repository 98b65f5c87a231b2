#include "forwarder/scan.h"

namespace mailpal {

// The walk is being completed: for now it takes the run's mark and examines nothing.
bool scan_netmail_folder(ForwarderState& state, Services& services) {
  state.scan_mark = services.clock.now();
  return true;
}

}  // namespace mailpal
