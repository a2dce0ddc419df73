#include "platform/net/system_proxy.h"

#include <cstdlib>

namespace System::Net {

GetEnvironment ProxyEnvironment() { return std::getenv; }

}  // namespace System::Net
