#include "platform/result.h"

#include <cstring>

namespace mailpal {

Error error_from_errno(int code) { return Error{code, std::strerror(code)}; }

Error link_refused_error() { return Error{ELOOP, "Is a symbolic link, not followed"}; }

Error not_regular_error() { return Error{EINVAL, "Not a regular file"}; }

}  // namespace mailpal
