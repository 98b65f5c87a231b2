// Little-endian encoding of fixed binary layouts, field by field, so files never depend on the
// compiler's struct layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace mailpal {

class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> out) : out_(out) {}
  void u16(uint16_t v) {
    out_[pos_++] = static_cast<uint8_t>(v & 0xFF);
    out_[pos_++] = static_cast<uint8_t>(v >> 8);
  }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v & 0xFFFF));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v & 0xFFFFFFFFu));
    u32(static_cast<uint32_t>(v >> 32));
  }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  template <class T>
  void bytes(std::span<const T> field) {
    static_assert(sizeof(T) == 1);
    std::memcpy(out_.data() + pos_, field.data(), field.size());
    pos_ += field.size();
  }
  size_t position() const { return pos_; }

 private:
  std::span<uint8_t> out_;
  size_t pos_ = 0;
};

class ByteParser {
 public:
  explicit ByteParser(std::span<const uint8_t> in) : in_(in) {}
  uint16_t u16() {
    uint16_t lo = in_[pos_++];
    uint16_t hi = in_[pos_++];
    return static_cast<uint16_t>(lo | (hi << 8));
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    uint32_t lo = u16();
    uint32_t hi = u16();
    return lo | (hi << 16);
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  uint64_t u64() {
    uint64_t lo = u32();
    uint64_t hi = u32();
    return lo | (hi << 32);
  }
  int64_t i64() { return static_cast<int64_t>(u64()); }
  template <class T>
  void bytes(std::span<T> field) {
    static_assert(sizeof(T) == 1);
    std::memcpy(field.data(), in_.data() + pos_, field.size());
    pos_ += field.size();
  }
  size_t position() const { return pos_; }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

}  // namespace mailpal
