// The process environment as a value: main() takes a snapshot, tests build one by hand.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace mailpal {

class Environment {
 public:
  Environment() = default;
  explicit Environment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  // The variables of this process (from environ).
  static Environment from_process();

  std::optional<std::string> get(const std::string& name) const {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& name, std::string value) { vars_[name] = std::move(value); }

 private:
  std::map<std::string, std::string> vars_;
};

}  // namespace mailpal
