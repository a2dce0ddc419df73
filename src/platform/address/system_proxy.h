// Where proxies are named: the environment, and on Windows also the proxy
// setting that Windows keeps for the current user.
#ifndef URLCAT_PLATFORM_ADDRESS_SYSTEM_PROXY_H_
#define URLCAT_PLATFORM_ADDRESS_SYSTEM_PROXY_H_

#include <optional>

#include "platform/address/proxy.h"

namespace System::Net {

/// The environment that ChooseProxy reads: the process's own (on Windows
/// read as UTF-16, its names in either case).
GetEnvironment ProxyEnvironment();

/// The system's own proxy setting, for ChooseProxy: none on Linux; on
/// Windows the current user's (Settings > Network > Proxy, as WinHTTP reads
/// it), none where it names no proxy. Automatic configuration (WPAD, a PAC
/// script) is not read.
std::optional<ProxySetting> SystemProxySetting();

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_ADDRESS_SYSTEM_PROXY_H_
