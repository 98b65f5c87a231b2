/*
 * Builds an Environment from the process's environ, each entry split at its first '='.
 */
#include "platform/environment.h"

extern char** environ;

namespace mailpal {

Environment Environment::from_process() {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    // emplace keeps the first of duplicate names.
    vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return Environment(std::move(vars));
}

}  // namespace mailpal
