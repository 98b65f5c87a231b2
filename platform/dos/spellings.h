// The order in which a DOS name's spellings are looked for in a folder that holds names in any
// case, as on FAT: the name as given, all lower case, all upper case. The disks take the first
// of these that the folder holds, and only then any other entry equal without regard to case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mailpal {

// Each spelling once ("42.MSG" is its own upper-case form).
std::vector<std::string> spellings_looked_for(std::string_view name);

}  // namespace mailpal
