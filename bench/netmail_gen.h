// Builds benchmark netmail folders: N stored messages shaped like the netmail a FidoNet mailer
// leaves on disk, of which a set share is new since the run timestamp and addressed to a
// watched name, plus the configuration, semaphore folder and log path of a forwarder run on it.
// Everything but the file times is a function of the seed, so two folders built with the same
// spec hold the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/config_record.h"

namespace benchgen {

constexpr size_t kConfigSize = mailpal::kConfigRecordSize;

// Small, fast and the same on every machine (splitmix64).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int64_t range(int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return range(0, 99) < percent; }

 private:
  uint64_t state_;
};

// What the configuration of a bench folder holds.
struct ConfigSpec {
  std::string netmail_path, logging_file, semaphore_path;
  std::string deputy_name, deputy_address;
  std::vector<std::string> include_names, exclude_names;
  std::string active_days = "XXXXXXX";
  std::string active_timeslot = "00:00-23:59";
  uint16_t netmail_flags = 0;
};

// The 1136 bytes of MAILPAL.CFG, version 3.40, through the programs' own record codec. Fails
// (returns false, with a reason) when a path does not fit its 39-character field.
bool encode_config(const ConfigSpec& spec, std::array<uint8_t, kConfigSize>& out,
                   std::string& error);

// The names a bench folder watches and the deputy its copies go to.
extern const std::vector<std::string> kWatchedNames;  // as stored (upper case)
extern const std::vector<std::string> kExcludedNames;
extern const char* const kDeputyName;
extern const char* const kDeputyAddress;

// One generated message: the whole file's bytes.
struct Message {
  std::string name;  // file name in the netmail folder
  int number = 0;
  bool is_new = false;  // file time not older than the run timestamp, and for a watched name
  std::string bytes;
};

// How the message files are spelled: "12.MSG" as DOS programs write, "12.msg" as the
// tossers on Linux write, or "12.Msg", which no lookup by a usual spelling finds.
enum class NameCase { kUpper, kLower, kMixed };
const char* name_case_text(NameCase c);  // "upper", "lower", "mixed"
std::string message_file_name(int n, NameCase c);

struct FolderSpec {
  std::string root;  // gets netmail/, sem/, MAILPAL.CFG and the log path
  int count = 100;   // N, messages numbered 1..N
  int new_percent = 10;
  int big_every = 5000;        // one message of about 1 MB per so many (at least one per folder)
  size_t big_size = 1 << 20;   // text size of those
  NameCase name_case = NameCase::kUpper;
  uint64_t seed = 1;
  int64_t mark_sec = 0;  // MAILPAL.TIM time; old messages lie before it, new ones after it
};

// Paths of a generated folder.
struct Folder {
  std::string root, netmail, semaphores, log, config, timestamp;
  std::vector<std::string> names;      // the message files as generated
  std::vector<std::string> new_names;  // those of them that are new
  int new_count = 0;
  int big_count = 0;
  uint64_t bytes = 0;      // all message bytes
  uint64_t new_bytes = 0;  // bytes of the new messages
  int64_t mark_sec = 0;
};

// The message of number n (1-based) of a folder spec: deterministic in seed and n. is_new and
// big decide its shape; the caller chooses which numbers get them.
Message make_message(const FolderSpec& spec, int n, bool is_new, bool big);

// Writes the folder: removes root if it exists, then writes every message and sets its file
// time, MAILPAL.TIM at mark_sec, an empty semaphore folder and MAILPAL.CFG. Returns false with
// a reason on any failure.
bool generate_folder(const FolderSpec& spec, Folder& folder, std::string& error);

// Puts the folder back as generated: removes every file of the netmail folder that the
// generator did not write (copies, leftovers of a run), empties the semaphore folder,
// empties the run's journal, truncates the log and sets MAILPAL.TIM back to the mark.
bool reset_folder(const Folder& folder, std::string& error);

// Removes a directory tree (rm -r); true when it is gone.
bool remove_tree(const std::string& path);

}  // namespace benchgen
