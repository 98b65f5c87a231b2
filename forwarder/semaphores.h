// The handshake with the mailer through semaphore files in the semaphore folder: FDNOSCAN.NOW
// and MAILPAL.BSY of ours hold the mailer off while we work, the mailer's FDSCAN.??? is waited
// out, and FDRESCAN.NOW asks it to scan the netmail folder again when we forwarded anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mailpal {

struct ForwarderState;
struct Services;

// Whether semaphores of ours exist now, so every way the run ends can remove them.
struct OwnSemaphores {
  bool own_exist = false;
};

inline constexpr std::string_view kNoscanSemaphore = "FDNOSCAN.NOW";
inline constexpr std::string_view kBusySemaphore = "MAILPAL.BSY";
inline constexpr std::string_view kScanSemaphorePattern = "FDSCAN.???";
inline constexpr std::string_view kRescanSemaphore = "FDRESCAN.NOW";
inline constexpr int kMaxScanRetries = 100;

// semaphore_path + "\" + name.
std::string semaphore_file(const ForwarderState& state, std::string_view name);

// Waits about tenths tenths of a second in BIOS ticks of the run's clock. A stop request
// (a signal) ends the wait at the next tick.
void run_tick_delay(uint16_t tenths, const ForwarderState& state, Services& services);

// Creates FDNOSCAN.NOW and MAILPAL.BSY, then waits while the mailer's FDSCAN.??? exists, up to
// 100 waits of about ten seconds. Returns true when the run may go on. Returns false when it
// gave up (messages printed) or a stop was requested; our semaphores are removed then.
bool begin_semaphore_handshake(ForwarderState& state, Services& services);

// Removes FDNOSCAN.NOW, then MAILPAL.BSY, if this run created them.
void remove_own_semaphores(ForwarderState& state, Services& services);

// End of a run that did its work: removes our semaphores and, if a log line was written in this
// run, waits about a second and creates FDRESCAN.NOW (at once when a stop was requested).
void end_semaphore_handshake(ForwarderState& state, Services& services);

}  // namespace mailpal
