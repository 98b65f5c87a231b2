// The activity window (the active days and the daily time slot) and the run timestamp
// MAILPAL.TIM in the netmail folder, an empty file whose modification time marks the run
// before this one.
#pragma once

#include <optional>
#include <string>

#include "forwarder/state.h"

namespace mailpal {

// The run timestamp's path, as the netmail folder names it (MAILPAL.TIM in it).
std::string timestamp_path(const ForwarderState& state);

// 0 = Monday .. 6 = Sunday, from a weekday counted 0 = Sunday .. 6 = Saturday.
int weekday_index(int weekday);

// Whether a moment of local time lies inside the window: its day marked "X" and its minute
// strictly between the slot's start and end minutes.
bool inside_activity_window(const ForwarderState& state, const LocalTime& time);

// The window test right after start-up. Outside the window (and not in debug mode) it renews
// MAILPAL.TIM with the clock reading of the test, prints the closing messages and returns the
// exit code 0, or 1 after "CAN'T WRITE THE TIMESTAMP" when the timestamp cannot be renewed;
// otherwise it returns nothing and the run goes on.
std::optional<int> apply_activity_window(ForwarderState& state, Services& services);

// Sets previous_run_time from MAILPAL.TIM, or to the current time when there is none, and
// reports it.
void read_previous_run_time(ForwarderState& state, Services& services);

// After a complete scan, unless in debug mode: renews MAILPAL.TIM and gives it
// next_run_time(), so a message stored while the scan ran is taken by the next run, and so is
// one held back. Fails when
// MAILPAL.TIM can be neither written nor given the mark: a folder that cannot hold it would
// otherwise make every run look at no message at all, for ever, without a word.
Status write_run_timestamp(ForwarderState& state, Services& services);
// Puts the renewed MAILPAL.TIM, its time and its entry in the folder, on the disk itself.
Status flush_run_timestamp(const ForwarderState& state, Services& services);

// The time the run timestamp is to take after a complete scan: this run's mark, or the file
// time of the earliest message held back when that is earlier (rounded down to the file
// system's step, as its times are). Not after previous_run_time means: not renewed at all.
FileTime next_run_time(const ForwarderState& state, Services& services);

// "CAN'T WRITE THE TIMESTAMP: " with MAILPAL.TIM's host path and the reason, on standard error.
void report_timestamp_failure(const ForwarderState& state, Services& services,
                              const Error& error);

}  // namespace mailpal
