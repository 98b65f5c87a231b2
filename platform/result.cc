#include "platform/result.h"

#include <cstring>

namespace mailpal {

Error error_from_errno(int code) { return Error{code, std::strerror(code)}; }

}  // namespace mailpal
