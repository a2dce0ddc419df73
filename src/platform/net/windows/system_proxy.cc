// The proxy setting Windows keeps for the current user (Internet Options,
// Settings > Network > Proxy), as WinHTTP reads it from the registry.
#include "platform/net/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/text/ascii.h"
#include "platform/windows/wide.h"

namespace System::Net {
namespace {

// Entries separated by semicolons or white space.
template <typename Each>
void ForEachEntry(const std::string& list, Each each) {
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find_first_of("; \t\r\n", at);
    const std::string entry = list.substr(at, end - at);
    if (!entry.empty()) each(entry);
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

// The user's setting as the variables it stands for.
std::map<std::string, std::string> ReadSetting() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return {};
  const auto text = [](const wchar_t* value) {
    return value == nullptr ? std::string() : Narrow(value);
  };
  const std::string servers = text(config.lpszProxy);
  const std::string bypass = text(config.lpszProxyBypass);
  for (wchar_t* text :
       {config.lpszProxy, config.lpszProxyBypass, config.lpszAutoConfigUrl}) {
    if (text != nullptr) GlobalFree(text);
  }
  return ProxyVariablesOf(servers, bypass);
}

// The variables ChooseProxy reads, as the environment has them, read as
// UTF-16. Windows' names ignore case: each is one variable in either.
std::map<std::string, std::string> ReadEnvironment() {
  std::map<std::string, std::string> variables;
  for (const char* name :
       {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy"}) {
    if (std::optional<std::string> value = EnvironmentVariable(name)) {
      std::string upper = name;
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      variables[name] = *value;
      variables[upper] = *value;
    }
  }
  return variables;
}

bool NamesProxy(const std::map<std::string, std::string>& environment) {
  for (const char* name :
       {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy"}) {
    if (environment.count(name) != 0) return true;
  }
  return false;
}

}  // namespace

std::map<std::string, std::string> ProxyVariablesOf(const std::string& servers,
                                                    const std::string& bypass) {
  std::map<std::string, std::string> variables;
  // "proxy:8080" for every scheme, or "http=proxy:8080;https=other:3128".
  ForEachEntry(servers, [&](const std::string& entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      for (const char* scheme : {"http", "https", "ftp"}) {
        variables.emplace(std::string(scheme) + "_proxy", entry);
      }
    } else {
      variables[Text::ToLowerAscii(entry.substr(0, equals)) + "_proxy"] =
          entry.substr(equals + 1);
    }
  });
  // "*.example.com;10.*;<local>": a domain's wildcard is a domain in
  // no_proxy; <local> (names without a dot) and other wildcards have no
  // counterpart there.
  std::string no_proxy;
  ForEachEntry(bypass, [&](std::string entry) {
    if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
    if (entry.find_first_of("*<") != std::string::npos) return;
    if (!no_proxy.empty()) no_proxy += ',';
    no_proxy += entry;
  });
  if (!no_proxy.empty()) variables["no_proxy"] = no_proxy;
  return variables;
}

GetEnvironment ProxyEnvironment() {
  std::map<std::string, std::string> environment = ReadEnvironment();
  if (NamesProxy(environment)) {
    auto variables = std::make_shared<const std::map<std::string, std::string>>(
        std::move(environment));
    return [variables](const char* name) -> const char* {
      const auto found = variables->find(name);
      return found == variables->end() ? nullptr : found->second.c_str();
    };
  }
  auto setting =
      std::make_shared<const std::map<std::string, std::string>>(ReadSetting());
  return [setting](const char* name) -> const char* {
    const auto found = setting->find(Text::ToLowerAscii(name));
    return found == setting->end() ? nullptr : found->second.c_str();
  };
}

}  // namespace System::Net
