// The editor of the include and exclude name lists: ten entries each, an entry editable only
// when the one above it holds a name, names stored upper case without trailing blanks.
#pragma once

#include "setup/state.h"

namespace mailpal {

enum class NameListKind { kInclude, kExclude };

void edit_name_list(NameListKind list, SetupState& state, SetupServices& services);

}  // namespace mailpal
