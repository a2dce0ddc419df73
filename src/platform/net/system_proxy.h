// Where proxies are named: the environment, and on Windows also the proxy
// setting that Windows keeps for the current user.
#ifndef URLCAT_PLATFORM_NET_SYSTEM_PROXY_H_
#define URLCAT_PLATFORM_NET_SYSTEM_PROXY_H_

#include <map>
#include <string>

#include "platform/net/proxy.h"

namespace System::Net {

/// The environment that ChooseProxy reads. On Linux, the process's own.
/// On Windows, the process's own too; but where it names no proxy at all
/// (none of http_proxy, https_proxy, ftp_proxy, all_proxy, in either
/// case), the current user's proxy setting stands in for it: its servers
/// as http_proxy, https_proxy and ftp_proxy, and its bypass list as
/// no_proxy. Automatic configuration (WPAD, a PAC script) is not read.
GetEnvironment ProxyEnvironment();

/// Windows: the variables that a proxy setting stands for, from its
/// server list (`servers`: "proxy:8080" for every scheme, or
/// "http=proxy:8080;https=other:3128") and its bypass list (`bypass`:
/// "*.example.com;localhost;<local>"). A domain's wildcard becomes the
/// domain; entries that no_proxy cannot say (<local>, other wildcards) are
/// left out.
std::map<std::string, std::string> ProxyVariablesOf(const std::string& servers,
                                                    const std::string& bypass);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_SYSTEM_PROXY_H_
