#include "platform/base/environment.h"

#include <stdlib.h>

#include "platform/sys/windows/wide.h"

namespace System {

std::optional<std::string> EnvironmentVariable(const char* name) {
  const wchar_t* value = _wgetenv(Widen(name).c_str());
  if (value == nullptr) return std::nullopt;
  return Narrow(value);
}

}  // namespace System
