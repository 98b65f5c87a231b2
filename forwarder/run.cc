#include "forwarder/run.h"

#include <optional>
#include <unordered_set>

#include "forwarder/check.h"
#include "forwarder/copy_writer.h"
#include "forwarder/folder_lock.h"
#include "forwarder/log.h"
#include "forwarder/scan.h"
#include "forwarder/semaphores.h"
#include "forwarder/startup.h"
#include "forwarder/window.h"

namespace mailpal {

namespace {

// A run that ends early, once the log may be open: nothing of ours is left behind, neither the
// semaphores that hold the mailer off nor a copy that was not finished. The run timestamp is
// not renewed, so the next run looks at the same messages again.
int end_failed_run(ForwarderState& state, Services& services) {
  state.netmail.abandon_copy(services.disk);
  remove_own_semaphores(state, services);
  close_log(state);
  return 1;
}

void report_journal_failure(ForwarderState& state, Services& services, const Error& error) {
  services.console.err("\xFE CAN'T OPEN THE JOURNAL " +
                       services.disk.host_name(state.netmail.journal_file()) + ": " +
                       error.reason + "\n");
}

// One run at a time in a netmail folder: the journal is opened and locked, waiting for another
// run to end. Without its journal and lock a run could forward again what a killed run
// forwarded, or what a run beside it forwards, so a journal that cannot be opened (a link, a
// folder or a FIFO planted at its name, an unreadable file) or locked ends the run before
// anything is written. Only a missing folder is worked on without one: it holds nothing to
// forward. Returns false when the run is to end (the message is out).
bool take_netmail_folder(ForwarderState& state, Services& services) {
  NetmailFolder& folder = state.netmail;
  if (Status opened = folder.open_journal(services.disk); !opened.ok()) {
    if (opened.error().not_found()) return true;
    report_journal_failure(state, services, opened.error());
    return false;
  }
  Status lock_error;
  auto try_lock = [&folder, &lock_error] { return lock_error = folder.try_lock(); };
  switch (wait_for_folder_lock(try_lock, state, services)) {
    case FolderLockWait::kHeld:
      return true;
    case FolderLockWait::kNoLocks:
      report_journal_failure(state, services, lock_error.error());
      return false;
    case FolderLockWait::kGaveUp:
    case FolderLockWait::kStopped:
      return false;
  }
  return false;
}

// The journal read for the run timestamp now in force: the copies it names are not made
// again, and a rescan request it still owes is made at the end of this run. Only then, while
// the lock is held, is what runs killed earlier left of unfinished copies removed: whether a
// copy being named when its run was killed is in place, its temporary file tells.
// A journal that cannot be read now tells nothing of what was forwarded: false, with the
// message out.
bool load_journal(ForwarderState& state, Services& services) {
  Journal* journal = state.active_journal();
  if (!journal) return true;
  if (Status loaded = journal->load(state.previous_run_time); !loaded.ok()) {
    report_journal_failure(state, services, loaded.error());
    return false;
  }
  state.rescan_owed = journal->rescan_owed();
  state.earlier_copies_unflushed = journal->unsealed();
  state.netmail.remove_leftover_copies(services.disk);
  const FileTime now = services.clock.now();
  state.netmail.remove_torn_copies(services.disk, FileTime{now.sec - kSettleSeconds, now.nsec});
  return true;
}

constexpr int64_t kDay = 24 * 60 * 60;

// The record of forwarded messages, read once. Where it decides, a message changed since the
// mark (moved, copied or restored into the folder with an older time) is looked at too, and a
// mark that lies after the clock (the clock stepped back, or stepped ahead for a run and
// corrected, or MAILPAL.TIM dated ahead) is only a hint: messages stored meanwhile carry times
// before it. The run then looks back from the clock as far again as the mark lies ahead, and a
// day more, and the record tells which of those were forwarded already. A record that cannot
// be read is named on standard error and the run goes on by file time alone, as without one.
void load_record(ForwarderState& state, Services& services) {
  if (!state.netmail.journal()) return;  // no folder: nothing to forward
  const FileTime now = services.clock.now();
  ForwardedRecord* record = state.netmail.open_record(services.disk, now.sec);
  if (!record) {
    services.console.err("\xFE CAN'T READ THE RECORD OF FORWARDED MESSAGES " +
                         services.disk.host_name(state.netmail.record_file()) + "\n");
    state.passed_over = true;
    return;
  }
  // A record begun by this run knows nothing of earlier forwards: the file times decide.
  if (!record->existed()) return;
  state.by_change_time = true;
  if (!(now < state.previous_run_time)) return;
  const int64_t ahead = state.previous_run_time.sec - now.sec;
  state.look_from = FileTime{now.sec - ahead - kDay, 0};
  if (!state.options.quiet_mode) {
    services.console.out("\xFE Timestamp lies ahead of the clock, looking back to " +
                         date_text(services.clock.local(state.look_from->sec)));
  }
}

// This run's forwards join the record once their copies are on the disk, and reach the disk
// before the timestamp moves on and the journal is emptied. Returns false, with the message
// out, when they could not be written.
bool commit_record(ForwarderState& state, Services& services) {
  ForwardedRecord* record = state.netmail.record();
  if (!record) return true;
  Status committed = record->commit(services.disk, services.clock.now().sec);
  if (committed.ok()) return true;
  services.console.err("\n\xFE CAN'T WRITE THE RECORD OF FORWARDED MESSAGES " +
                       services.disk.host_name(record->path()) + ": " + committed.error().reason +
                       "\n");
  return false;
}

// What must reach the disk before the timestamp moves on: the copies this run placed, those a
// killed run recorded under this boot with no flush since, and the folder's entries for them.
// Only our own files are flushed, so the flush never waits for what other programs wrote to
// the same file system. Where the disk cannot name its boot, each copy and its name were
// flushed before its record. A killed run's copies are known by the messages they were made
// of, not by their numbers: after a kill, the file system is flushed whole for them.
bool flush_copies(ForwarderState& state, Services& services) {
  Journal* journal = state.active_journal();
  if (state.netmail.placed_copies().empty() && !(journal && journal->unsealed())) return true;
  Status synced;
  if (!journal || journal->boot_known()) {
    synced = state.netmail.flush_placed_copies(services.disk);
    if (synced.ok() && state.earlier_copies_unflushed) {
      synced = services.disk.sync_file_system(state.netmail.path());
    }
  }
  if (synced.ok()) return true;
  services.console.err("\n\xFE CAN'T FLUSH THE NETMAIL FOLDER: " + synced.error().reason + "\n");
  return false;
}

// The last MSGID serial given goes with the run's other state. Without it the next run still
// starts from its own time, so the run goes on: the sysop is told where and why.
void save_msgid_serial(ForwarderState& state, Services& services) {
  Status saved = state.netmail.save_msgid_serial(services.disk);
  if (saved.ok()) return;
  services.console.err("\n\xFE CAN'T WRITE THE MSGID SERIAL " +
                       services.disk.host_name(state.netmail.serial_file()) + ": " +
                       saved.error().reason + "\n");
}

void print_name_counts(const ForwarderState& state, Console& console) {
  if (state.options.quiet_mode) return;
  const Settings& settings = state.settings;
  console.out("\xFE " + std::to_string(settings.include.count()) + " names active to search...\n");
  console.out("\xFE " + std::to_string(settings.exclude.count()) + " names active to reject...\n");
}

// The run itself; run_mailpal ends its output on every way out.
int run_steps(const std::vector<std::string>& args, ForwarderState& state, Services& services) {
  Console& console = services.console;
  if (auto code = start_up(args, state, services)) return *code;
  if (state.options.check_mode) return check_configuration(state, services);
  if (state.options.list_mode) return list_forwards(state, services);
  if (state.stop_requested()) return 1;
  if (auto code = apply_activity_window(state, services)) return *code;
  if (state.stop_requested()) return 1;

  open_log(state, services);
  if (!take_netmail_folder(state, services)) {
    close_log(state);
    return 1;
  }
  if (!begin_semaphore_handshake(state, services)) return end_failed_run(state, services);

  print_name_counts(state, console);
  read_previous_run_time(state, services);
  if (!load_journal(state, services)) return end_failed_run(state, services);
  load_record(state, services);
  if (state.stop_requested() || !scan_netmail_folder(state, services)) {
    return end_failed_run(state, services);
  }

  // The scan is complete: even on a stop request the bookkeeping that keeps the next run from
  // forwarding these messages again is finished, and only the exit code tells of the signal.
  // The order, so that no crash loses a message: the copies reach the disk; the record of
  // forwarded messages takes their entries and is flushed, so an entry never names a copy not
  // in place; the journal opens a section for the new timestamp with the copies it must still
  // know of (those at or after it, when a message was held back); the journal is sealed; the
  // timestamp is renewed; the rescan request is made; only then is the journal emptied, or
  // the request recorded as made.
  save_msgid_serial(state, services);
  const bool flushed = flush_copies(state, services) && commit_record(state, services);
  Journal* journal = state.active_journal();
  const FileTime next = next_run_time(state, services);
  // Held back at the previous mark itself, the timestamp stays as it is.
  const bool renewing =
      flushed && !state.options.debug_mode && (!state.held_back || state.previous_run_time < next);
  std::unordered_set<MessageIdentity, MessageIdentityHash> kept;
  if (journal && renewing) {
    for (const MessageIdentity& m : journal->replay().forwarded)
      if (!(m.time < next)) kept.insert(m);
    if (!kept.empty()) journal->note_section(next, kept);
  }
  // Every copy the journal names in force is on the disk now (the kept ones too), flushed by
  // this run or an earlier one. The seal reaches the disk before the timestamp moves on: lost
  // together with the renewal in a power cut, it would leave the next run to forward every
  // copy of this run again. One that cannot be flushed leaves them at worst forwarded again.
  if (journal && flushed && journal->unsealed() && journal->note_sealed().ok()) journal->sync();
  const Status renewed = flushed ? write_run_timestamp(state, services) : Status();
  // The renewed time reaches the disk before the journal is emptied or the rescan request
  // made: an emptied journal beside the old time would forward this run's messages again.
  const bool renewal_on_disk =
      renewing && renewed.ok() && flush_run_timestamp(state, services).ok();
  if (!state.options.quiet_mode) console.out("\n\xFE Closing all files...");
  close_log(state);
  const bool rescan = !state.log.log_header_pending || state.rescan_owed;
  end_semaphore_handshake(state, services);
  if (journal) {
    if (renewal_on_disk && kept.empty() && !state.netmail.copies_left()) {
      journal->empty();
    } else if (rescan) {
      journal->note_rescan_made();
    }
  }
  if (!renewed.ok()) {
    report_timestamp_failure(state, services, renewed.error());
    return 1;
  }
  if (!flushed || state.passed_over || state.stop_requested()) return 1;
  if (!state.options.quiet_mode) console.out("\n\xFE Done ...");
  return 0;
}

}  // namespace

int run_mailpal(const std::vector<std::string>& args, ForwarderState& state, Services& services) {
  const int code = run_steps(args, state, services);
  state.netmail.close_journal();
  services.console.end_output();
  return code;
}

}  // namespace mailpal
