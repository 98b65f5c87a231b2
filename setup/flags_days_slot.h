// The editors of the six netmail flags of the copies, the active weekdays (with the All entry
// and its all-days state) and the daily time slot.
#pragma once

#include "setup/state.h"

namespace mailpal {

void edit_netmail_flags(SetupState& state, SetupServices& services);
void edit_active_days(SetupState& state, SetupServices& services);
void edit_active_timeslot(SetupState& state, SetupServices& services);

}  // namespace mailpal
