// The proxy setting Windows keeps for the current user (Internet Options,
// Settings > Network > Proxy), as WinHTTP reads it from the registry; and
// the environment, read as UTF-16.
#include "platform/address/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <map>
#include <memory>
#include <string>

#include "platform/base/environment.h"
#include "platform/sys/windows/wide.h"
#include "platform/text/ascii.h"

namespace System::Net {

GetEnvironment ProxyEnvironment() {
  // The variables ChooseProxy reads, as the environment has them. Windows'
  // names ignore case: each is one variable, under either name.
  auto variables = std::make_shared<std::map<std::string, std::string>>();
  for (const char* name :
       {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy"}) {
    if (std::optional<std::string> value = EnvironmentVariable(name)) {
      std::string upper = name;
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      (*variables)[name] = *value;
      (*variables)[upper] = *value;
    }
  }
  return [variables](const char* name) -> const char* {
    const auto found = variables->find(name);
    return found == variables->end() ? nullptr : found->second.c_str();
  };
}

std::optional<ProxySetting> SystemProxySetting() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  const auto text = [](const wchar_t* value) {
    return value == nullptr ? std::string() : Narrow(value);
  };
  const std::string servers = text(config.lpszProxy);
  const std::string bypass = text(config.lpszProxyBypass);
  for (wchar_t* value :
       {config.lpszProxy, config.lpszProxyBypass, config.lpszAutoConfigUrl}) {
    if (value != nullptr) GlobalFree(value);
  }
  ProxySetting setting = ParseProxySetting(servers, bypass);
  if (setting.servers.empty()) return std::nullopt;
  return setting;
}

}  // namespace System::Net
