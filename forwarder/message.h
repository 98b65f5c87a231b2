// The FTS-0001 stored message as the forwarder handles it: the 190-byte header, and the one
// message in hand with its open input and text line buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/disk.h"

namespace mailpal {

constexpr size_t kMessageHeaderSize = 190;
constexpr uint16_t kFileAttached = 0x0010;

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

// Buffered single-byte reader over an open file, with an end-of-file state.
class ByteReader {
 public:
  explicit ByteReader(std::unique_ptr<File> file) : file_(std::move(file)) {}
  // Next byte, or -1 at end of file (or on a read error, which ends the text the same way).
  int get() {
    if (pos_ == len_ && !fill()) return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }
  File* file() { return file_.get(); }
  void close() {
    if (file_) file_->close();
    file_.reset();
  }
  bool is_open() const { return file_ != nullptr; }

 private:
  bool fill() {
    if (!file_) return false;
    auto r = file_->read(buf_.data(), buf_.size());
    if (!r.ok() || *r == 0) return false;
    pos_ = 0;
    len_ = *r;
    return true;
  }
  std::unique_ptr<File> file_;
  std::array<char, 8192> buf_{};
  size_t pos_ = 0;
  size_t len_ = 0;
};

struct CurrentMessage {
  MessageHeader header;
  std::unique_ptr<ByteReader> input;
  std::string text_line;      // current text line, without its CR
  std::string origin_domain;  // at most 28 characters
  bool own_copy = false;
  std::string received_to;
  std::string forward_note;
};

}  // namespace mailpal
