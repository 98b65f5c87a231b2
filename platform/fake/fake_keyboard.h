// A Keyboard for tests: it plays a list of BIOS key codes. When the script is used up,
// read_key() throws OutOfKeys so a test fails at once instead of waiting for a key that never
// comes; whole-session tests catch it (or EXPECT_THROW it) to end a session on purpose.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace mailpal {

// Thrown by ScriptedKeyboard::read_key() when no key is left.
class OutOfKeys : public std::runtime_error {
 public:
  OutOfKeys() : std::runtime_error("scripted keyboard ran out of keys") {}
};

class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::initializer_list<uint16_t> keys) : keys_(keys) {}
  explicit ScriptedKeyboard(const std::vector<uint16_t>& keys) : keys_(keys.begin(), keys.end()) {}

  // Appends keys to the script.
  void add(uint16_t k) { keys_.push_back(k); }
  void add(std::initializer_list<uint16_t> keys) { keys_.insert(keys_.end(), keys); }
  // Appends one printable key per CP437 byte of text.
  void type(std::string_view text) {
    for (char c : text) keys_.push_back(key::chr(static_cast<uint8_t>(c)));
  }

  bool key_waiting() override { return !keys_.empty(); }
  uint16_t read_key() override {
    if (keys_.empty()) throw OutOfKeys();
    uint16_t k = keys_.front();
    keys_.pop_front();
    ++reads_;
    return k;
  }
  // The script stands for keys the sysop types later, after seeing the screen, so by default
  // a flush keeps them and is only counted (tests check that a refused key emptied the
  // buffer). discard_on_flush(true) treats the rest of the script as typeahead and drops it.
  void flush() override {
    ++flushes_;
    if (discard_on_flush_) keys_.clear();
  }
  void discard_on_flush(bool discard) { discard_on_flush_ = discard; }

  int remaining() const { return static_cast<int>(keys_.size()); }
  int reads() const { return reads_; }
  int flushes() const { return flushes_; }

 private:
  std::deque<uint16_t> keys_;
  int reads_ = 0;
  int flushes_ = 0;
  bool discard_on_flush_ = false;
};

}  // namespace mailpal
