#include "forwarder/forwarded_record.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

#include "common/bytes.h"

namespace mailpal {

namespace {

constexpr char kMagic[8] = {'M', 'P', 'F', 'W', 'D', 'R', 'E', 'C'};
constexpr uint16_t kFormat = 1;
// Entries read or written at a time: about 64 KiB.
constexpr size_t kChunkEntries = 481;

void add_field(MessageDigest& digest, std::span<const char> field) {
  for (char c : field) {
    if (c == '\0') break;
    digest.add(static_cast<uint8_t>(c));
  }
  digest.add(uint8_t{0});  // where one text ends and the next begins
}

void add_word(MessageDigest& digest, int16_t word) {
  const auto w = static_cast<uint16_t>(word);
  digest.add(static_cast<uint8_t>(w & 0xFF));
  digest.add(static_cast<uint8_t>(w >> 8));
}

// Reads the record at path entry by entry, oldest first: fn(index, count, entry) for each
// entry (padding included as none), where count is how many whole entries the file holds.
// partial_tail tells whether the file ends inside an entry. ENOENT when there is no record;
// EINVAL for a file that is not one.
Status read_entries(
    Disk& disk, const std::string& path,
    const std::function<void(size_t, size_t, const std::optional<ForwardedEntry>&)>& fn,
    size_t* count_out = nullptr, bool* partial_tail = nullptr) {
  auto opened = disk.open(path, OpenMode::kReadNoLink);
  if (!opened.ok()) return opened.error();
  std::unique_ptr<File> file = std::move(*opened);
  auto size = file->size();
  std::vector<uint8_t> buffer(kChunkEntries * kRecordEntrySize);
  auto read_full = [&](size_t n) -> Result<size_t> {
    size_t got = 0;
    while (got < n) {
      auto r = file->read(reinterpret_cast<char*>(buffer.data()) + got, n - got);
      if (!r.ok()) return r.error();
      if (*r == 0) break;
      got += *r;
    }
    return got;
  };
  auto head = read_full(kRecordHeaderSize);
  if (!head.ok()) return head.error();
  if (*head == 0) {  // created and killed before its header: an empty record
    if (count_out) *count_out = 0;
    return file->close();
  }
  if (*head < kRecordHeaderSize || !is_record_header(std::span(buffer.data(), kRecordHeaderSize)))
    return error_from_errno(EINVAL);
  size_t count = 0;
  if (size.ok() && *size > static_cast<int64_t>(kRecordHeaderSize)) {
    count = static_cast<size_t>(*size - static_cast<int64_t>(kRecordHeaderSize)) / kRecordEntrySize;
  }
  size_t index = 0;
  for (;;) {
    auto got = read_full(buffer.size());
    if (!got.ok()) return got.error();
    const size_t whole = *got / kRecordEntrySize;
    for (size_t i = 0; i < whole; ++i, ++index) {
      fn(index, std::max(count, index + 1),
         decode_forwarded_entry(std::span(buffer.data() + i * kRecordEntrySize, kRecordEntrySize)));
    }
    if (*got < buffer.size()) {
      if (partial_tail) *partial_tail = *got % kRecordEntrySize != 0;
      break;
    }
  }
  if (count_out) *count_out = index;
  return file->close();
}

bool in_force(size_t index, size_t count, int64_t when, int64_t now, const RecordBounds& b) {
  return count - index <= b.entries && when >= now - b.seconds;
}

Status write_entries(File& file, const std::vector<ForwardedEntry>& entries) {
  if (entries.empty()) return Status();
  std::vector<uint8_t> bytes;
  bytes.reserve(entries.size() * kRecordEntrySize);
  for (const ForwardedEntry& e : entries) {
    auto one = encode_forwarded_entry(e);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The folder part of a DOS path.
std::string folder_of(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

}  // namespace

std::array<uint8_t, kRecordHeaderSize> encode_record_header() {
  std::array<uint8_t, kRecordHeaderSize> out{};
  ByteWriter w(out);
  w.bytes(std::span<const char>(kMagic, sizeof kMagic));
  w.u16(kFormat);
  w.u16(static_cast<uint16_t>(kRecordEntrySize));
  w.u32(0);
  return out;
}

bool is_record_header(std::span<const uint8_t> bytes) {
  if (bytes.size() < kRecordHeaderSize) return false;
  ByteParser p(bytes);
  char magic[8];
  p.bytes(std::span<char>(magic, sizeof magic));
  return std::memcmp(magic, kMagic, sizeof magic) == 0 && p.u16() == kFormat &&
         p.u16() == kRecordEntrySize;
}

std::array<uint8_t, kRecordEntrySize> encode_forwarded_entry(const ForwardedEntry& e) {
  std::array<uint8_t, kRecordEntrySize> out{};
  ByteWriter w(out);
  w.u64(e.digest);
  w.i64(e.when);
  w.i32(e.number);
  w.i32(e.copy);
  w.u32(e.flags);
  w.bytes(std::span<const char>(e.fromUserName));
  w.bytes(std::span<const char>(e.subject));
  return out;
}

std::optional<ForwardedEntry> decode_forwarded_entry(std::span<const uint8_t> bytes) {
  ByteParser p(bytes);
  ForwardedEntry e;
  e.digest = p.u64();
  if (e.digest == 0) return std::nullopt;
  e.when = p.i64();
  e.number = p.i32();
  e.copy = p.i32();
  e.flags = p.u32();
  p.bytes(std::span<char>(e.fromUserName));
  p.bytes(std::span<char>(e.subject));
  return e;
}

void digest_header(MessageDigest& digest, const MessageHeader& h) {
  add_field(digest, h.fromUserName);
  add_field(digest, h.toUserName);
  add_field(digest, h.subject);
  add_field(digest, h.DateTime);
  for (int16_t word : {h.destNode, h.origNode, h.origNet, h.destNet, h.destZone, h.origZone,
                       h.destPoint, h.origPoint}) {
    add_word(digest, word);
  }
}

Status ForwardedRecord::load(Disk& disk, int64_t now) {
  keys_.clear();
  oldest_.reset();
  on_disk_ = 0;
  partial_tail_ = false;
  Status read = read_entries(
      disk, path_,
      [&](size_t index, size_t count, const std::optional<ForwardedEntry>& e) {
        if (!e || !in_force(index, count, e->when, now, bounds_)) return;
        keys_.push_back(e->digest);
        if (!oldest_ || e->when < *oldest_) oldest_ = e->when;
      },
      &on_disk_, &partial_tail_);
  if (!read.ok()) {
    keys_.clear();
    oldest_.reset();
    if (read.error().not_found()) loaded_ = true;
    return read;
  }
  std::sort(keys_.begin(), keys_.end());
  loaded_ = existed_ = true;
  return Status();
}

bool ForwardedRecord::knows(uint64_t digest) const {
  return run_keys_.count(digest) != 0 || std::binary_search(keys_.begin(), keys_.end(), digest);
}

void ForwardedRecord::add(const ForwardedEntry& entry) {
  run_keys_.insert(entry.digest);
  added_.push_back(entry);
  if (!oldest_ || entry.when < *oldest_) oldest_ = entry.when;
}

Status ForwardedRecord::commit(Disk& disk, int64_t now) {
  // A new record is written even empty: from the next run on, it decides.
  if (!loaded_ || (added_.empty() && existed_)) return Status();
  const size_t out_of_force = on_disk_ - std::min(on_disk_, keys_.size());
  const bool rewrite = partial_tail_ || out_of_force * 4 > on_disk_ + added_.size();
  if (!rewrite) {
    auto opened = disk.open(path_, OpenMode::kAppend);
    if (!opened.ok()) return opened.error();
    std::unique_ptr<File> file = std::move(*opened);
    Status s;
    if (!existed_) {
      auto head = encode_record_header();
      s = file->write(reinterpret_cast<const char*>(head.data()), head.size());
    }
    if (s.ok()) s = write_entries(*file, added_);
    if (s.ok()) s = file->sync();
    Status closed = file->close();
    if (s.ok()) s = closed;
    // A new record's name must survive with its entries; an empty one costs nothing lost.
    if (s.ok() && !existed_ && !added_.empty()) s = disk.sync_folder(folder_of(path_));
    if (!s.ok()) return s;
  } else {
    // The entries in force go to a new file that replaces the record in one step: a crash
    // leaves the old record or the new one, never a part.
    const std::string fresh = path_ + "~";
    auto opened = disk.open(fresh, OpenMode::kCreateTruncate);
    if (!opened.ok()) return opened.error();
    std::unique_ptr<File> file = std::move(*opened);
    auto head = encode_record_header();
    Status s = file->write(reinterpret_cast<const char*>(head.data()), head.size());
    std::vector<ForwardedEntry> kept;
    Status read = read_entries(
        disk, path_, [&](size_t index, size_t count, const std::optional<ForwardedEntry>& e) {
          if (!s.ok() || !e || !in_force(index, count, e->when, now, bounds_)) return;
          kept.push_back(*e);
          if (kept.size() == kChunkEntries) {
            s = write_entries(*file, kept);
            kept.clear();
          }
        });
    if (!read.ok() && !read.error().not_found() && s.ok()) s = read;
    kept.insert(kept.end(), added_.begin(), added_.end());
    if (s.ok()) s = write_entries(*file, kept);
    if (s.ok()) s = file->sync();
    Status closed = file->close();
    if (s.ok()) s = closed;
    if (s.ok()) s = disk.rename_replace(fresh, path_);
    if (s.ok()) s = disk.sync_folder(folder_of(path_));
    if (!s.ok()) {
      (void)disk.remove(fresh);
      return s;
    }
  }
  for (const ForwardedEntry& e : added_) keys_.push_back(e.digest);
  std::sort(keys_.begin(), keys_.end());
  on_disk_ = rewrite ? keys_.size() : on_disk_ + added_.size();
  partial_tail_ = false;
  existed_ = true;
  added_.clear();
  run_keys_.clear();
  return Status();
}

Result<std::vector<ForwardedEntry>> ForwardedRecord::recent(Disk& disk, const std::string& path,
                                                            size_t n, int64_t now,
                                                            RecordBounds bounds) {
  std::deque<ForwardedEntry> last;
  Status read = read_entries(
      disk, path, [&](size_t index, size_t count, const std::optional<ForwardedEntry>& e) {
        if (!e || !in_force(index, count, e->when, now, bounds)) return;
        last.push_back(*e);
        if (last.size() > n) last.pop_front();
      });
  if (!read.ok()) return read.error();
  return std::vector<ForwardedEntry>(last.begin(), last.end());
}

}  // namespace mailpal
