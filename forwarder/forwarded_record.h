// The record of forwarded messages: a hidden file beside the journal that remembers each
// message forwarded by what it says (its digest, CurrentMessage::digest), not by its file, so
// a message read, renumbered, touched, linked or restored is not forwarded again, whatever its
// file's time, number or attribute word. It outlives the run timestamp's renewals.
//
// The file, little-endian, no DOS program looks at it:
//   header, 16 bytes: "MPFWDREC", u16 format 1, u16 entry size 136, 4 zero bytes
//   entries, 136 bytes each, oldest first:
//     0  u64  digest (0: no entry, as a run killed while appending leaves padding)
//     8  i64  when it was forwarded, seconds since 1970 UTC
//    16  i32  the message's number then
//    20  i32  the number of its copy
//    24  u32  flags, 0
//    28  36   fromUserName as in the message's header
//    64  72   subject as in the message's header
// Only the newest 100,000 entries of at most 400 days count; older ones are dropped when the
// file is rewritten, which happens once a quarter of it has gone out of force.
//
// A run adds its entries only after its copies have reached the disk, and flushes them before
// it empties its journal: an entry never names a message whose copy is not in place, and what
// a crash loses of the record the journal still knows of (at worst a message forwarded twice).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "forwarder/message.h"
#include "platform/disk.h"

namespace mailpal {

constexpr size_t kRecordHeaderSize = 16;
constexpr size_t kRecordEntrySize = 136;

struct ForwardedEntry {
  uint64_t digest = 0;
  int64_t when = 0;
  int32_t number = 0;
  int32_t copy = 0;
  uint32_t flags = 0;
  std::array<char, 36> fromUserName{};
  std::array<char, 72> subject{};
  bool operator==(const ForwardedEntry&) const = default;
};

std::array<uint8_t, kRecordHeaderSize> encode_record_header();
bool is_record_header(std::span<const uint8_t> bytes);
std::array<uint8_t, kRecordEntrySize> encode_forwarded_entry(const ForwardedEntry& entry);
// The entry of 136 bytes; none for padding (a zero digest).
std::optional<ForwardedEntry> decode_forwarded_entry(std::span<const uint8_t> bytes);

// Adds to digest what a message's header says: the four texts (up to their NULs) and the
// eight address words as stored. Left out: what readers, mailers and trackers change in place
// (times read, cost, reply links, attribute word).
void digest_header(MessageDigest& digest, const MessageHeader& header);

// How much the record keeps.
struct RecordBounds {
  size_t entries = 100000;
  int64_t seconds = 400LL * 24 * 60 * 60;
};

class ForwardedRecord {
 public:
  ForwardedRecord(std::string path, RecordBounds bounds = {})
      : path_(std::move(path)), bounds_(bounds) {}
  const std::string& path() const { return path_; }

  // Reads the record once, at now: ENOENT when there is none yet (the record starts empty),
  // another error when it cannot be read (then it knows nothing and adds nothing).
  Status load(Disk& disk, int64_t now);
  bool loaded() const { return loaded_; }
  // Whether a record was there to read: a new one knows nothing of earlier forwards.
  bool existed() const { return existed_; }
  // Whether the message of this digest was forwarded: named by the record, or by this run.
  bool knows(uint64_t digest) const;
  // Notes a forward of this run; it reaches the file with commit().
  void add(const ForwardedEntry& entry);
  const std::vector<ForwardedEntry>& added() const { return added_; }
  // Appends this run's entries and flushes them to the disk (rewriting the file without the
  // entries out of force when a quarter of it is). A record that was not there is created,
  // empty if need be; one that is there is not touched without new entries.
  Status commit(Disk& disk, int64_t now);

  // What the record holds in force: how many messages, and the oldest forward's time.
  size_t count() const { return keys_.size() + added_.size(); }
  std::optional<int64_t> oldest() const { return oldest_; }

  // The newest n entries in force in the record at path, oldest first (for the sysop's list).
  static Result<std::vector<ForwardedEntry>> recent(Disk& disk, const std::string& path, size_t n,
                                                    int64_t now, RecordBounds bounds = {});

 private:
  std::string path_;
  RecordBounds bounds_;
  bool loaded_ = false;
  bool existed_ = false;
  std::vector<uint64_t> keys_;  // sorted: 8 bytes a message
  std::unordered_set<uint64_t> run_keys_;
  std::vector<ForwardedEntry> added_;
  std::optional<int64_t> oldest_;
  size_t on_disk_ = 0;         // entries in the file, in force or not
  bool partial_tail_ = false;  // the file ends inside an entry
};

}  // namespace mailpal
