#include "forwarder/scan.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "forwarder/netmail_folder.h"
#include "forwarder/selection.h"

namespace mailpal {

namespace {

// The numbers already examined in one walk. Numbers from 0 up to the highest of the walk, up
// to a bound, take one bit each; any other number (negative, or in a sparse folder whose
// highest number is far above its count of files) is kept in a set, which grows only with the
// files that give such numbers. So the memory stays small at any number.
class ExaminedNumbers {
 public:
  explicit ExaminedNumbers(int32_t highest)
      : dense_(static_cast<size_t>(std::clamp<int32_t>(highest, -1, kDenseLimit - 1) + 1)) {}
  // True the first time n is offered.
  bool first_time(int32_t n) {
    if (n >= 0 && static_cast<size_t>(n) < dense_.size()) {
      if (dense_[static_cast<size_t>(n)]) return false;
      dense_[static_cast<size_t>(n)] = true;
      return true;
    }
    return sparse_.insert(n).second;
  }

 private:
  static constexpr int32_t kDenseLimit = 1 << 22;  // 512 KiB of bits at most
  std::vector<bool> dense_;
  std::unordered_set<int32_t> sparse_;
};

void show_checking(const ForwarderState& state, Services& services, const CurrentMessage& current,
                   int32_t n) {
  if (state.options.quiet_mode) return;
  if (current.own_copy) services.console.out("\n");
  char line[40];
  std::snprintf(line, sizeof line, "\r\xFE Checking message %3d\r", n);
  services.console.out(line);
}

}  // namespace

bool scan_netmail_folder(ForwarderState& state, Services& services) {
  // The mark comes before the first search: a message stored from now on is either beyond the
  // highest number or newer than the mark, and is left to the next run, whose bounds start at
  // this mark.
  // A file system with coarse times (FAT keeps two seconds) rounds a file's time down, so a
  // message stored just after the mark could carry a time before it and fall between two runs.
  // The mark is rounded down the same way and MAILPAL.TIM takes it exactly: a message is older
  // than the mark (this run) or not (the next run), never both and never neither.
  NetmailFolder& folder = state.netmail;
  state.scan_mark = round_down_to_step(services.clock.mark(),
                                       services.disk.time_step_ns(folder.path()));
  auto listed = folder.survey_for_scan(services.disk);
  if (!listed.ok()) {
    // A folder that is not there holds no message. One that is there but cannot be read may
    // hold new ones: renewing the run timestamp now would pass them over for good.
    if (listed.error().not_found()) return true;
    services.console.err("\n\xFE CAN'T SEARCH THE NETMAIL FOLDER: " + listed.error().reason + "\n");
    return false;
  }
  // The walk goes through the names the survey listed, so the copies it writes, numbered
  // above the highest, are not among them (they are shown at its end). Two names can give one
  // number (0012.MSG and 12.MSG); the message is examined once, so it is never forwarded
  // twice. The name found is handed on, so a message is looked at by the spelling the folder
  // holds (12.msg, say) rather than looked up anew.
  ExaminedNumbers examined(listed->highest);
  // The message in hand; its own-copy mark outlives a message that is not read.
  CurrentMessage current;
  const size_t copies_before = folder.placed_copies().size();
  size_t pos = 0;
  std::string_view name;
  while (listed->names.next(pos, name)) {
    if (state.stop_requested()) return false;
    auto n = message_number(name);
    if (!n) continue;
    show_checking(state, services, current, *n);
    if (!examined.first_time(*n)) continue;
    if (!check_message(state, services, current, *n, name)) return false;
  }
  // A search that went on through the folder as it changed would find the copies written
  // during the walk after the messages, as DOS does: they get their line, and are not examined.
  const std::vector<int32_t>& copies = folder.placed_copies();
  for (size_t i = copies_before; i < copies.size(); ++i)
    show_checking(state, services, current, copies[i]);
  return true;
}

}  // namespace mailpal
