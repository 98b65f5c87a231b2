#include "forwarder/window.h"


namespace mailpal {

namespace {

// Creates or empties MAILPAL.TIM and gives it the time stamp. A timestamp that is there but
// cannot be emptied (read-only) still takes the new time, or every later run would start from
// the same old mark and forward the same messages again: only a file that can neither be
// written nor given its time is a failure, and so is a new file that does not take the time
// (its own time of creation would pass over the messages stored during the scan).
Status renew_timestamp(Services& services, const std::string& path, FileTime stamp) {
  auto file = services.disk.open(path, OpenMode::kCreateTruncate);
  Status written = file.ok() ? (*file)->close() : Status(file.error());
  Status stamped = services.disk.set_mtime(path, stamp);
  if (stamped.ok()) return Status();
  return written.ok() ? stamped : written;
}

}  // namespace

std::string timestamp_path(const ForwarderState& state) { return state.netmail.timestamp_file(); }

int weekday_index(int weekday) { return (weekday == 0 ? 7 : weekday) - 1; }

bool inside_activity_window(const ForwarderState& state, const LocalTime& time) {
  const int day = weekday_index(time.weekday);
  if (day < 0 || day > 6) return false;  // no such day: never active
  const auto current_minute = static_cast<int16_t>(60 * time.hour + time.minute);
  const Settings& settings = state.settings;
  return settings.active_days[static_cast<size_t>(day)] &&
         settings.slot_start_minute < current_minute && current_minute < settings.slot_end_minute;
}

std::optional<int> apply_activity_window(ForwarderState& state, Services& services) {
  Console& console = services.console;
  const FileTime reading = services.clock.now();
  const LocalTime local = services.clock.local(reading.sec);
  if (state.options.debug_mode) {
    if (!state.options.quiet_mode) console.out("\xFE Debug mode ignoring timestamp ...\n");
    return std::nullopt;
  }
  if (inside_activity_window(state, local)) return std::nullopt;

  if (!state.options.quiet_mode) {
    console.out("\xFE Non active timeslot...");
    console.out("\n\xFE Creating new timestamp...");
  }
  if (Status renewed = renew_timestamp(services, timestamp_path(state), reading); !renewed.ok()) {
    report_timestamp_failure(state, services, renewed.error());
    return 1;
  }
  if (!state.options.quiet_mode) {
    console.out("\n\xFE Closing all files...");
    console.out("\n\xFE Done ...");
  }
  return 0;
}

void read_previous_run_time(ForwarderState& state, Services& services) {
  Console& console = services.console;
  if (!state.options.quiet_mode) console.out("\xFE Getting old timestamp...\n");
  auto stamp = services.disk.mtime(timestamp_path(state));
  if (stamp.ok()) {
    state.previous_run_time = *stamp;
  } else {
    console.out("\xFE No timestamp file found...\n");
    state.previous_run_time = services.clock.now();
  }
  if (!state.options.quiet_mode) {
    console.out("\xFE Last run : " + date_text(services.clock.local(state.previous_run_time.sec)));
  }
}

FileTime next_run_time(const ForwarderState& state, Services& services) {
  if (!state.held_back || state.scan_mark < *state.held_back) return state.scan_mark;
  return round_down_to_step(*state.held_back, services.disk.time_step_ns(state.netmail.path()));
}

Status write_run_timestamp(ForwarderState& state, Services& services) {
  if (state.options.debug_mode) return Status();
  if (!state.options.quiet_mode) services.console.out("\n\xFE Creating new timestamp...");
  const FileTime next = next_run_time(state, services);
  // Held back at the previous mark itself: the timestamp stays as it is.
  if (state.held_back && !(state.previous_run_time < next)) return Status();
  return renew_timestamp(services, timestamp_path(state), next);
}

Status flush_run_timestamp(const ForwarderState& state, Services& services) {
  auto file = services.disk.open(timestamp_path(state), OpenMode::kReadNoLink);
  if (!file.ok()) return file.error();
  Status synced = (*file)->sync();
  (*file)->close();
  if (!synced.ok()) return synced;
  return services.disk.sync_folder(state.netmail.path());
}

void report_timestamp_failure(const ForwarderState& state, Services& services,
                              const Error& error) {
  services.console.err("\n\xFE CAN'T WRITE THE TIMESTAMP: " +
                       services.disk.host_name(timestamp_path(state)) + ": " + error.reason +
                       "\n");
}

}  // namespace mailpal
