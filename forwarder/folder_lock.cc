#include "forwarder/folder_lock.h"

#include <cerrno>

namespace mailpal {

namespace {

bool held_elsewhere(const Error& e) { return e.busy(); }

}  // namespace

FolderLockWait wait_for_folder_lock(const std::function<Status()>& try_lock,
                                    const ForwarderState& state, Services& services) {
  const FileTime start = services.clock.now();
  for (bool told = false;;) {
    Status locked = try_lock();
    if (locked.ok()) return FolderLockWait::kHeld;
    if (!held_elsewhere(locked.error())) return FolderLockWait::kNoLocks;
    if (!told && !state.options.quiet_mode) {
      services.console.out("\xFE Netmail folder is used by another run, waiting...\n");
    }
    told = true;
    if (state.stop_requested()) return FolderLockWait::kStopped;
    if (services.clock.now().sec - start.sec >= kFolderLockWaitSeconds) {
      services.console.err("\xFE Netmail folder still used by another run after " +
                           std::to_string(kFolderLockWaitSeconds) + " s: giving up\n");
      return FolderLockWait::kGaveUp;
    }
    services.clock.sleep_until_next_tick();
  }
}

}  // namespace mailpal
