// The forwarder's process-wide state for one run: options, the settings read at start-up, the
// run's tally and the parts kept by the log and the semaphores. main() creates one and hands it
// down with the platform services, so two runs in one process share nothing.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "forwarder/log.h"
#include "forwarder/netmail_folder.h"
#include "forwarder/semaphores.h"
#include "forwarder/settings.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/environment.h"

namespace mailpal {

// The platform services a run uses; built in main(), fakes in tests.
struct Services {
  Disk& disk;
  Clock& clock;
  Console& console;
  const Environment& env;
};

// The command line's options.
struct Options {
  bool quiet_mode = false;
  bool debug_mode = false;
  bool check_mode = false;  // --check: the configuration is shown and checked, nothing run
  bool list_mode = false;   // --list: the recent forwards are shown, nothing run
  std::string config_file_name = "MAILPAL.CFG";
};

struct ForwarderState {
  Options options;

  // The configuration, read once at start-up.
  Settings settings;
  // The netmail folder, built from the settings when the configuration is loaded. It
  // also knows of a copy not finished yet, so whatever ends the run can remove it.
  NetmailFolder netmail;

  // Run timestamp: the previous run's mark, and this run's mark taken just before the scan's
  // folder search (messages stored from then on are left to the next run).
  FileTime previous_run_time;
  FileTime scan_mark;
  // Where the run looks back to instead of the previous run's mark, when the two disagree
  // (the mark lies after the clock): the record of forwarded messages then tells the
  // messages already forwarded. And whether a message changed since (its change time: moved,
  // copied or restored into the folder) counts as new: only where that record decides.
  std::optional<FileTime> look_from;
  bool by_change_time = false;
  // The earliest file time of a message this run left to the next one: one still being
  // written, or one that could not be read this time. The run timestamp is not renewed past
  // it, so the next run takes it.
  std::optional<FileTime> held_back;
  // A stray file or a message that could not be read was named on standard error and passed
  // over: the run completes and ends with exit code 1, so cron reports it.
  bool passed_over = false;
  // Whether the journal owed a rescan request at the start (an earlier run placed copies and
  // ended before it could make the request).
  bool rescan_owed = false;
  // The journal named copies of this boot that no flush has sealed: a killed run's.
  bool earlier_copies_unflushed = false;

  RunLog log;
  OwnSemaphores semaphores;

  // Ending the run on a signal (SIGTERM, SIGINT, SIGHUP). The handler in main() only sets the
  // flag this points at (nullptr: no signal handling, as in most tests). Long waits and the
  // scan look at stop_requested() between steps; a scan that sees it ends early and returns
  // false, having removed any copy it had not finished. The run then removes our semaphores
  // and ends with exit code 1.
  const volatile std::sig_atomic_t* stop_flag = nullptr;
  bool stop_requested() const { return stop_flag != nullptr && *stop_flag != 0; }

  // The netmail folder's journal while it is in use: not in debug mode, whose runs forward the
  // same messages again by design and renew nothing.
  Journal* active_journal() { return options.debug_mode ? nullptr : netmail.journal(); }
};

}  // namespace mailpal
