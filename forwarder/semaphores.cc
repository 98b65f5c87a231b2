#include "forwarder/semaphores.h"

#include <memory>

#include "common/config_record.h"
#include "common/text.h"
#include "forwarder/state.h"
#include "platform/dos/dos_path.h"

namespace mailpal {

namespace {

// Creates or empties a semaphore file. Failures do not stop the run and are not reported,
// but for a symbolic link of that name: it is refused, never written through (it may point
// at any file of the system), and named on standard error, since someone planted it. line_open
// says that the console's last line is not ended yet.
void touch(Services& services, const std::string& path, bool line_open = false) {
  auto file = services.disk.open(path, OpenMode::kCreateTruncate);
  if (file.ok()) {
    (*file)->close();
  } else if (file.error().link_refused()) {
    services.console.err(std::string(line_open ? "\n" : "") + "\xFE CAN'T WRITE THE SEMAPHORE: " +
                         services.disk.host_name(path) + ": " + file.error().reason + "\n");
  }
}

// Whether the mailer's scan semaphore exists: a search for FDSCAN.??? finds an ordinary file.
// A folder that cannot be searched holds none.
bool mailer_scanning(const ForwarderState& state, Disk& disk) {
  auto search = disk.find(semaphore_file(state, kScanSemaphorePattern));
  if (!search.ok()) return false;
  std::string name;
  return (*search)->next(name);
}

}  // namespace

std::string semaphore_file(const ForwarderState& state, std::string_view name) {
  return dos_join(state.settings.semaphores.dos, name);
}

void run_tick_delay(uint16_t tenths, const ForwarderState& state, Services& services) {
  Clock& clock = services.clock;
  // Once a stop is requested the count reads as moving on at every look, so the passes that
  // remain end at once, as after the BIOS's reset at midnight.
  uint16_t moving = 0;
  tick_delay(
      tenths,
      [&]() -> uint16_t {
        if (state.stop_requested()) return ++moving;
        return clock.ticks();
      },
      [&]() {
        if (!state.stop_requested()) clock.sleep_until_next_tick();
      });
}

bool begin_semaphore_handshake(ForwarderState& state, Services& services) {
  Console& console = services.console;
  Disk& disk = services.disk;
  const bool quiet = state.options.quiet_mode;

  if (!quiet) console.out("\xFE Creating semaphore files...\n");
  // Marked first: whatever ends the run from here on removes them.
  state.semaphores.own_exist = true;
  touch(services, semaphore_file(state, kNoscanSemaphore));
  touch(services, semaphore_file(state, kBusySemaphore));

  if (!quiet && mailer_scanning(state, disk)) {
    console.out("\xFE Netmail folder is used by another task.\n");
  }
  int scan_retry_count = 0;
  while (!state.stop_requested() && mailer_scanning(state, disk)) {
    if (!quiet) console.out("\xFE Retry " + std::to_string(scan_retry_count) + " ...\r");
    ++scan_retry_count;
    run_tick_delay(100, state, services);
    if (scan_retry_count == kMaxScanRetries) break;
  }

  if (state.stop_requested()) {
    remove_own_semaphores(state, services);
    return false;
  }
  if (scan_retry_count == kMaxScanRetries) {
    if (!quiet) {
      console.out("\xFE Retry count exceeded ...\n");
      console.out("\xFE Aborting MAILPALER\n");
    }
    remove_own_semaphores(state, services);
    return false;
  }
  return true;
}

void remove_own_semaphores(ForwarderState& state, Services& services) {
  if (!state.semaphores.own_exist) return;
  services.disk.remove(semaphore_file(state, kNoscanSemaphore));
  services.disk.remove(semaphore_file(state, kBusySemaphore));
  state.semaphores.own_exist = false;
}

void end_semaphore_handshake(ForwarderState& state, Services& services) {
  if (!state.options.quiet_mode) services.console.out("\n\xFE Deleting mailpal semaphore files...");
  remove_own_semaphores(state, services);
  // Owed also for the copies of an earlier run that ended before it could ask.
  if (!state.log.log_header_pending || state.rescan_owed) {
    if (!state.options.quiet_mode) services.console.out("\n\xFE Hit rescan semaphore file...");
    run_tick_delay(11, state, services);
    touch(services, semaphore_file(state, kRescanSemaphore), !state.options.quiet_mode);
  }
}

}  // namespace mailpal
