#include "platform/address/proxy.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/address/ip_literal.h"
#include "platform/address/url.h"
#include "platform/text/ascii.h"

namespace System::Net {

using Text::EqualsIgnoreCase;
namespace {

// Whether the first `bits` bits of two addresses of `size` bytes agree.
bool SamePrefix(const unsigned char* a, const unsigned char* b, size_t size,
                unsigned bits) {
  if (bits == 0 || bits > size * 8) bits = static_cast<unsigned>(size * 8);
  const size_t whole = bits / 8;
  if (std::memcmp(a, b, whole) != 0) return false;
  const unsigned rest = bits % 8;
  if (rest == 0) return true;
  const unsigned mask = 0xffu << (8 - rest);
  return (a[whole] & mask) == (b[whole] & mask);
}

// The bytes of an address of the family `v6` says.
std::optional<std::array<uint8_t, 16>> AddressBytes(bool v6,
                                                    const std::string& text) {
  if (v6) return ParseIpv6(text);
  const auto v4 = ParseIpv4(text);
  if (!v4) return std::nullopt;
  std::array<uint8_t, 16> bytes{};
  std::copy(v4->begin(), v4->end(), bytes.begin());
  return bytes;
}

// `token` ("10.0.0.0/8", "::1") against the address `host`, IPv6 or not.
bool AddressMatches(bool v6, const std::string& host, std::string_view token) {
  const size_t slash = token.find('/');
  const std::string network(token.substr(0, slash));
  const unsigned bits =
      slash == std::string_view::npos
          ? 0
          : static_cast<unsigned>(
                std::atoi(std::string(token.substr(slash + 1)).c_str()));
  const auto a = AddressBytes(v6, host);
  const auto b = AddressBytes(v6, network);
  if (!a || !b) return false;
  return SamePrefix(a->data(), b->data(), v6 ? 16 : 4, bits);
}

bool NameMatches(std::string_view name, std::string_view token) {
  if (!token.empty() && token.back() == '.') token.remove_suffix(1);
  if (!token.empty() && token.front() == '.') token.remove_prefix(1);
  // The entry as the standard serialises a host, as `name` is:
  // "B\u00fccher.example", "xn--bcher-kva.example" and a fullwidth
  // "\uff42\u00fccher.example" are one name.
  const std::optional<std::string> canonical = CanonicalHost(token);
  if (canonical) token = *canonical;
  if (token.size() == name.size()) return EqualsIgnoreCase(token, name);
  return token.size() < name.size() &&
         name[name.size() - token.size() - 1] == '.' &&
         EqualsIgnoreCase(token, name.substr(name.size() - token.size()));
}

// Each entry of a Windows list: separated by semicolons or white space.
template <typename Each>
void ForEachEntry(std::string_view list, Each each) {
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = list.find_first_of("; \t\r\n", at);
    const std::string_view entry = list.substr(
        at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!entry.empty()) each(entry);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
}

const char* Lookup(const GetEnvironment& getenv, std::string lower) {
  if (const char* value = getenv(lower.c_str())) return value;
  for (char& c : lower) c = static_cast<char>(std::toupper(c));
  return getenv(lower.c_str());
}

}  // namespace

bool NoProxyCovers(std::string_view no_proxy, std::string_view host) {
  if (no_proxy.empty() || host.empty()) return false;
  if (no_proxy == "*") return true;
  enum class Family { kName, kIpv4, kIpv6 } family = Family::kName;
  std::string name(host);
  if (name.front() == '[') {
    const size_t end = name.find(']');
    if (end == std::string::npos) return false;
    name = name.substr(1, end - 1);
    family = Family::kIpv6;
  } else {
    if (ParseIpv4(name)) {
      family = Family::kIpv4;
    } else if (name.back() == '.') {
      name.pop_back();
    }
  }
  size_t at = 0;
  while (at < no_proxy.size()) {
    const size_t end = no_proxy.find_first_of(", \t", at);
    const std::string_view token = no_proxy.substr(
        at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? no_proxy.size() : end + 1;
    if (token.empty()) continue;
    if (family == Family::kName
            ? NameMatches(name, token)
            : AddressMatches(family == Family::kIpv6, name, token)) {
      return true;
    }
  }
  return false;
}

std::string ProxyAddress(const std::string& proxy) {
  return proxy.find("://") != std::string::npos ? proxy : "http://" + proxy;
}

std::string AsciiProxy(const std::string& proxy) {
  const std::string address = ProxyAddress(proxy);
  const std::string_view host = SplitUrl(address).host;
  if (std::all_of(host.begin(), host.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    return proxy;
  }
  const std::optional<std::string> ascii = CanonicalHost(host);
  if (!ascii) return proxy;
  const size_t at = static_cast<size_t>(host.data() - address.data());
  std::string converted =
      address.substr(0, at) + *ascii + address.substr(at + host.size());
  // Without the scheme ProxyAddress added, if it did.
  return converted.substr(address.size() - proxy.size());
}

ProxySetting ParseProxySetting(std::string_view servers,
                               std::string_view bypass) {
  ProxySetting setting;
  ForEachEntry(servers, [&](std::string_view entry) {
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      for (const char* scheme : {"http", "https", "ftp"}) {
        setting.servers.emplace(scheme, entry);
      }
    } else {
      setting.servers[Text::ToLowerAscii(entry.substr(0, equals))] =
          std::string(entry.substr(equals + 1));
    }
  });
  ForEachEntry(bypass, [&](std::string_view entry) {
    if (EqualsIgnoreCase(entry, "<local>")) {
      setting.local = true;
      return;
    }
    if (EqualsIgnoreCase(entry, "<-loopback>")) {
      setting.loopback = true;
      return;
    }
    if (entry.substr(0, 2) == "*.") entry.remove_prefix(1);
    if (entry.find_first_of("*<") != std::string_view::npos) return;
    if (!setting.no_proxy.empty()) setting.no_proxy += ',';
    setting.no_proxy += entry;
  });
  return setting;
}

std::optional<std::string> ChooseProxy(std::string_view scheme,
                                       std::string_view host,
                                       const GetEnvironment& getenv,
                                       const ProxySetting* setting) {
  const std::string variable = std::string(scheme) + "_proxy";
  const char* proxy =
      scheme == "http" ? getenv(variable.c_str()) : Lookup(getenv, variable);
  if (proxy == nullptr) proxy = Lookup(getenv, "all_proxy");
  const char* no_proxy = Lookup(getenv, "no_proxy");
  if (no_proxy != nullptr && NoProxyCovers(no_proxy, host)) {
    return std::nullopt;
  }
  if (proxy != nullptr) {
    if (*proxy == '\0') return std::nullopt;
    return std::string(proxy);
  }
  if (setting == nullptr) return std::nullopt;
  const auto found = setting->servers.find(std::string(scheme));
  if (found == setting->servers.end() || found->second.empty()) {
    return std::nullopt;
  }
  const bool plain_name = !host.empty() && host.front() != '[' &&
                          host.find('.') == std::string_view::npos;
  if (NoProxyCovers(setting->no_proxy, host) ||
      (setting->local && plain_name) ||
      (!setting->loopback &&
       NoProxyCovers("localhost,127.0.0.0/8,::1", host))) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace System::Net
