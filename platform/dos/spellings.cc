#include "platform/dos/spellings.h"

#include <algorithm>

#include "platform/dos/dos_path.h"

namespace mailpal {

std::vector<std::string> spellings_looked_for(std::string_view name) {
  std::vector<std::string> out;
  for (std::string spelling : {std::string(name), dos_lower(name), dos_upper(name)}) {
    if (std::find(out.begin(), out.end(), spelling) == out.end()) out.push_back(std::move(spelling));
  }
  return out;
}

}  // namespace mailpal
