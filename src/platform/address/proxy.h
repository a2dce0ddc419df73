// Which proxy a request goes through, decided here from the environment
// rather than inside libcurl, so that a failure can say whether it was the
// proxy or the server that could not be reached.
#ifndef URLCAT_PLATFORM_ADDRESS_PROXY_H_
#define URLCAT_PLATFORM_ADDRESS_PROXY_H_

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace System::Net {

/// Looks an environment variable up: its value, or null when it is unset.
using GetEnvironment = std::function<const char*(const char*)>;

/// A proxy setting of the system's own: Windows keeps one for each user
/// (Settings > Network > Proxy), which its own programs follow.
struct ProxySetting {
  /// The proxy for each scheme ("http", "https", "ftp").
  std::map<std::string, std::string> servers;
  /// The bypass list's names and addresses, as no_proxy says them.
  std::string no_proxy;
  /// "<local>": a host name without a dot goes direct.
  bool local = false;
  /// "<-loopback>": loopback goes through the proxy too; without it,
  /// localhost, 127.0.0.0/8 and ::1 go direct, as in Windows' own stacks.
  bool loopback = false;
  bool operator==(const ProxySetting&) const = default;
};

/// A setting from Windows' two lists: `servers` ("proxy:8080" for every
/// scheme, or "http=proxy:8080;https=other:3128"; a scheme's own entry
/// wins) and `bypass` ("*.example.com;localhost;<local>;<-loopback>").
/// A domain's wildcard becomes the domain; other wildcards ("10.*") have no
/// counterpart in no_proxy and are left out.
ProxySetting ParseProxySetting(std::string_view servers,
                               std::string_view bypass);

/// The proxy for a request to `host` over `scheme` (lower case), by the
/// variables libcurl reads, with libcurl's rules: `SCHEME_proxy` (for http
/// only in lower case, since a CGI program's HTTP_PROXY may come from a
/// request header), else `all_proxy`; none when the chosen one is empty or
/// `no_proxy` matches the host. Lower case is looked up before upper case.
/// Where the environment names no proxy for the scheme (neither variable
/// is set) and there is a system's `setting`, the setting's proxy for the
/// scheme, unless the host goes direct: by the environment's no_proxy
/// (which cmd can set where it cannot set an empty value; no_proxy=* is
/// direct for every host), by the setting's bypass list, as a name
/// without a dot under <local>, or as loopback without <-loopback>.
std::optional<std::string> ChooseProxy(std::string_view scheme,
                                       std::string_view host,
                                       const GetEnvironment& getenv,
                                       const ProxySetting* setting = nullptr);

/// Whether `no_proxy`, a list of names and addresses separated by commas
/// or spaces, covers `host`: `*` covers every host; a name covers itself
/// and the names under it (a leading dot is the same as none); an IP
/// address covers itself, or with `/bits` its network. Case is ignored.
bool NoProxyCovers(std::string_view no_proxy, std::string_view host);

/// `proxy` as an address: a proxy named without a scheme ("proxy:3128")
/// is an http one.
std::string ProxyAddress(const std::string& proxy);

/// `proxy`, a proxy's address as a variable or the system's setting names
/// it, with an international host name in its ASCII form (as the
/// standard's host parser gives it), so that the request facility never
/// converts a name itself. Anything else is left as it is.
std::string AsciiProxy(const std::string& proxy);

/// Where a proxy address points, for messages: its host and port (libcurl's
/// default 1080 when it names none, 443 for an https proxy), never its
/// credentials. Empty when it cannot be parsed.
struct ProxyEndpoint {
  std::string host;
  std::string port;
};
ProxyEndpoint ProxyEndpointOf(const std::string& proxy);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_ADDRESS_PROXY_H_
