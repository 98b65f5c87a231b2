// The FTS-0001 stored message as the forwarder handles it: the 190-byte header with its
// field-by-field codec, the buffered byte reader over an open message file, and the one message
// in hand (CurrentMessage) with its text line buffer.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"

namespace mailpal {

constexpr size_t kMessageHeaderSize = 190;
constexpr uint16_t kFileAttached = 0x0010;
// The text line buffer holds 2048 bytes: a line of at most 2047 bytes and its string end.
constexpr size_t kTextLineLimit = 2047;
constexpr size_t kOriginDomainLimit = 28;
constexpr size_t kToUserNameLimit = 35;

struct MessageHeader {
  std::array<char, 36> fromUserName{};
  std::array<char, 36> toUserName{};
  std::array<char, 72> subject{};
  std::array<char, 20> DateTime{};
  uint16_t timesRead = 0;
  int16_t destNode = 0;
  int16_t origNode = 0;
  uint16_t cost = 0;
  int16_t origNet = 0;
  int16_t destNet = 0;
  int16_t destZone = 0;
  int16_t origZone = 0;
  int16_t destPoint = 0;
  int16_t origPoint = 0;
  uint16_t replyTo = 0;
  uint16_t Attribute = 0;
  uint16_t nextReply = 0;
};

// The header's 190 bytes, little-endian, the fields one after another without gaps.
std::array<uint8_t, kMessageHeaderSize> encode_header(const MessageHeader& header);
// The header from a file's first bytes. A block shorter than 190 bytes (a truncated file)
// fills the front of the header; the missing bytes read as zero.
MessageHeader decode_header(std::span<const uint8_t> bytes);

// What a message says, reduced to 64 bits: the texts, words and bytes fed to it, in order
// (FNV-1a, mixed at the end so that close inputs give far-apart values). Never 0, which the
// record of forwarded messages keeps for "no entry".
class MessageDigest {
 public:
  void add(uint8_t byte) { h_ = (h_ ^ byte) * 0x100000001B3ull; }
  void add(std::string_view bytes) {
    for (char c : bytes) add(static_cast<uint8_t>(c));
  }
  uint64_t value() const {
    uint64_t z = h_ + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z == 0 ? 1 : z;
  }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// Buffered single-byte reader over an open file, with an end-of-file state. A read error ends
// the data like the end of the file does, and is kept so the caller can tell the two apart.
class ByteReader {
 public:
  explicit ByteReader(std::unique_ptr<File> file) : file_(std::move(file)) {}
  // Next byte, or -1 at end of file or after a read error.
  int get() {
    if (pos_ == len_ && !fill()) return -1;
    unsigned char c = static_cast<unsigned char>(buf_[pos_++]);
    if (digest_) digest_byte(c);
    return c;
  }
  // From here on the bytes taken (get, consume) go into digest up to the text's NUL, LF bytes
  // left out: they carry no meaning in a message text, and the digest is of what it says.
  void digest_text(MessageDigest* digest) { digest_ = digest; }
  // Reads up to n bytes; returns how many arrived (fewer only at end of file or on an error).
  size_t read_block(char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      if (pos_ == len_ && !fill()) break;
      size_t take = std::min(n - got, len_ - pos_);
      std::copy_n(buf_.data() + pos_, take, out + got);
      pos_ += take;
      got += take;
    }
    return got;
  }
  // The bytes read ahead and not yet taken, reading more when none are left: empty only at
  // the end of the file or after a read error. consume(n) takes the first n of them.
  std::string_view available() {
    if (pos_ == len_ && !fill()) return {};
    return std::string_view(buf_.data() + pos_, len_ - pos_);
  }
  void consume(size_t n) {
    n = std::min(n, len_ - pos_);
    if (digest_) {
      for (size_t i = 0; i < n && digest_; ++i)
        digest_byte(static_cast<unsigned char>(buf_[pos_ + i]));
    }
    pos_ += n;
  }
  // The read error that ended the data, if one did.
  const std::optional<Error>& error() const { return error_; }
  File* file() { return file_.get(); }
  void close() {
    if (file_) file_->close();
    file_.reset();
  }
  bool is_open() const { return file_ != nullptr; }

 private:
  bool fill() {
    if (!file_ || error_) return false;
    auto r = file_->read(buf_.data(), buf_.size());
    if (!r.ok()) {
      error_ = r.error();
      return false;
    }
    if (*r == 0) return false;
    pos_ = 0;
    len_ = *r;
    return true;
  }
  void digest_byte(unsigned char c) {
    if (c == 0) {
      digest_ = nullptr;  // the text ends at its NUL
    } else if (c != '\n') {
      digest_->add(c);
    }
  }
  std::unique_ptr<File> file_;
  MessageDigest* digest_ = nullptr;
  std::array<char, 8192> buf_;  // only what fill() put there is read
  size_t pos_ = 0;
  size_t len_ = 0;
  std::optional<Error> error_;
};

// How the line in text_line ended.
enum class LineEnd {
  kCr,         // by its CR: a whole line
  kLimit,      // the buffer filled (2047 bytes) before a CR; the rest of the line follows
  kEndOfText,  // the text ended (its NUL or the end of the file) before a CR
};

struct CurrentMessage {
  MessageHeader header;
  std::unique_ptr<ByteReader> input;
  std::string text_line;  // current text line, without its CR; at most 2047 bytes
  LineEnd text_line_end = LineEnd::kEndOfText;
  // Set once the text's NUL or the end of the file has been read: nothing after the NUL is
  // text, so later reads give the end of the text at once.
  bool text_ended = false;
  // Whether the text ended at its NUL (rather than at the end of the file): a text without
  // one may still be being written.
  bool ended_by_nul = false;
  std::string origin_domain;  // at most 28 characters
  bool own_copy = false;
  // The CHRS and CODEPAGE kludge lines at the top of the text as read (0x01 included, CR not),
  // the first of each kind, in the order read; the copy carries them.
  std::vector<std::string> charset_kludges;
  std::string received_to;
  std::string forward_note;
  // The file's time when it was opened. Another program still writing the message gives it a
  // newer time; a copy then holds only part of it, so the message is left to the next run.
  FileTime opened_time;
  // The message's number and its file's size as opened (-1 when not known): with the time, what
  // the journal records of a forwarded message.
  int32_t number = 0;
  int64_t opened_size = -1;
  // What the message says, as the record of forwarded messages knows it: its header's texts
  // and address words as stored, then its text (ByteReader::digest_text). Whole once the text
  // has been read to its end.
  MessageDigest digest;
};

}  // namespace mailpal
