#include "platform/base/system_error.h"

#include <cstring>

namespace System {

int ErrnoOf(long code) { return static_cast<int>(code); }

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace System
