// Which proxy a request goes through, decided here from the environment
// rather than inside libcurl, so that a failure can say whether it was the
// proxy or the server that could not be reached.
#ifndef URLCAT_PLATFORM_NET_PROXY_H_
#define URLCAT_PLATFORM_NET_PROXY_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace System::Net {

/// Looks an environment variable up: its value, or null when it is unset.
using GetEnvironment = std::function<const char*(const char*)>;

/// The proxy for a request to `host` over `scheme` (lower case), by the
/// variables libcurl reads, with libcurl's rules: `SCHEME_proxy` (for http
/// only in lower case, since a CGI program's HTTP_PROXY may come from a
/// request header), else `all_proxy`; none when the chosen one is empty or
/// `no_proxy` matches the host. Lower case is looked up before upper case.
std::optional<std::string> ChooseProxy(std::string_view scheme,
                                       std::string_view host,
                                       const GetEnvironment& getenv);

/// Whether `no_proxy`, a list of names and addresses separated by commas
/// or spaces, covers `host`: `*` covers every host; a name covers itself
/// and the names under it (a leading dot is the same as none); an IP
/// address covers itself, or with `/bits` its network. Case is ignored.
bool NoProxyCovers(std::string_view no_proxy, std::string_view host);

/// Where a proxy address points, for messages: its host and port (libcurl's
/// default 1080 when it names none, 443 for an https proxy), never its
/// credentials. Empty when it cannot be parsed.
struct ProxyEndpoint {
  std::string host;
  std::string port;
};
ProxyEndpoint ProxyEndpointOf(const std::string& proxy);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_PROXY_H_
