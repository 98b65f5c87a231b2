// Waiting for the netmail folder's lock. One run at a time works in a netmail folder: cron and
// the mailer's after-session hook may start two at once, and two runs at once would forward
// every message twice. The lock is held on an open file in the folder, so it ends with the
// process however the process ends (kill -9 included) and is never left behind.
#pragma once

#include <cstdint>
#include <functional>

#include "forwarder/state.h"
#include "platform/result.h"

namespace mailpal {

// How long a run waits for another run of the same folder to end, by the run's clock.
inline constexpr int64_t kFolderLockWaitSeconds = 60;

enum class FolderLockWait {
  kHeld,        // ours now
  kNoLocks,     // the file system keeps no locks: the run goes on without one
  kGaveUp,      // another run held it for the whole wait; the message is on standard error
  kStopped,     // a signal asked the run to stop while it waited
};

// Tries try_lock (the open file's try_lock) until it succeeds, sleeping a clock tick between
// tries, for at most kFolderLockWaitSeconds. Unless quiet, says once that it waits.
FolderLockWait wait_for_folder_lock(const std::function<Status()>& try_lock,
                                    const ForwarderState& state, Services& services);

}  // namespace mailpal
