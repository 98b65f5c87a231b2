// DOS wildcards, as a folder search matches them.
#pragma once

#include <string_view>

namespace mailpal {

// True when name matches the DOS wildcard pattern: name and extension matched separately,
// without regard to ASCII case, "*" matching the rest of its part, "?" one character or none
// at the end.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace mailpal
