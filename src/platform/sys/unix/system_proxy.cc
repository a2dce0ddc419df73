#include "platform/address/system_proxy.h"

#include <cstdlib>

namespace System::Net {

GetEnvironment ProxyEnvironment() { return std::getenv; }

// Linux has no proxy setting of the system's: the environment is all.
std::optional<ProxySetting> SystemProxySetting() { return std::nullopt; }

}  // namespace System::Net
