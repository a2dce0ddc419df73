#include "platform/address/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace System::Net {
namespace {

TEST(ChooseProxyTest, FollowsLibcurlsVariables) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    const char* scheme;
    const char* host;
    std::optional<std::string> expected;
  } cases[] = {
      {"none set", {}, "http", "example.com", std::nullopt},
      {"http_proxy", {{"http_proxy", "p:1"}}, "http", "example.com", "p:1"},
      // A CGI program gets HTTP_PROXY from a request's Proxy header.
      {"HTTP_PROXY is not read",
       {{"HTTP_PROXY", "p:1"}},
       "http",
       "a.com",
       std::nullopt},
      {"HTTPS_PROXY is", {{"HTTPS_PROXY", "p:2"}}, "https", "a.com", "p:2"},
      {"lower case first",
       {{"https_proxy", "low:1"}, {"HTTPS_PROXY", "up:1"}},
       "https",
       "a.com",
       "low:1"},
      {"the scheme's own before all_proxy",
       {{"ftp_proxy", "f:1"}, {"all_proxy", "all:1"}},
       "ftp",
       "a.com",
       "f:1"},
      {"ALL_PROXY", {{"ALL_PROXY", "all:1"}}, "http", "a.com", "all:1"},
      {"http_proxy is not for https",
       {{"http_proxy", "p:1"}},
       "https",
       "a.com",
       std::nullopt},
      // An empty scheme variable means no proxy, not all_proxy's.
      {"empty turns it off",
       {{"http_proxy", ""}, {"all_proxy", "all:1"}},
       "http",
       "a.com",
       std::nullopt},
      {"no_proxy covers the host",
       {{"http_proxy", "p:1"}, {"no_proxy", "a.com"}},
       "http",
       "www.a.com",
       std::nullopt},
      {"NO_PROXY too",
       {{"http_proxy", "p:1"}, {"NO_PROXY", "*"}},
       "http",
       "a.com",
       std::nullopt},
      {"no_proxy for another host",
       {{"http_proxy", "p:1"}, {"no_proxy", "b.com"}},
       "http",
       "a.com",
       "p:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto getenv = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(ChooseProxy(c.scheme, c.host, getenv), c.expected);
  }
}

TEST(ProxySettingTest, ReadFromWindowsLists) {
  const struct {
    const char* name;
    const char* servers;
    const char* bypass;
    ProxySetting expected;
  } cases[] = {
      {"one for all",
       "proxy:8080",
       "",
       {{{"http", "proxy:8080"},
         {"https", "proxy:8080"},
         {"ftp", "proxy:8080"}},
        "",
        false,
        false}},
      {"one per scheme",
       "http=a:1;https=b:2",
       "",
       {{{"http", "a:1"}, {"https", "b:2"}}, "", false, false}},
      {"a scheme's own wins",
       "HTTPS=b:2 proxy:8080",
       "",
       {{{"http", "proxy:8080"}, {"https", "b:2"}, {"ftp", "proxy:8080"}},
        "",
        false,
        false}},
      {"bypass list",
       "",
       "*.example.com;localhost;<local>;10.*",
       {{}, ".example.com,localhost", true, false}},
      {"loopback through the proxy", "", "<-loopback>", {{}, "", false, true}},
      {"nothing", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseProxySetting(c.servers, c.bypass), c.expected);
  }
}

TEST(ChooseProxyTest, TheSystemsSettingWhereTheEnvironmentNamesNone) {
  const ProxySetting setting =
      ParseProxySetting("p:1", "*.intranet.example;<local>");
  const ProxySetting through_loopback = ParseProxySetting("p:1", "<-loopback>");
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    const ProxySetting* setting;
    const char* scheme;
    const char* host;
    std::optional<std::string> expected;
  } cases[] = {
      {"the setting's", {}, &setting, "https", "example.com", "p:1"},
      // Each scheme without a variable of its own keeps the setting's.
      {"the environment's for its scheme",
       {{"https_proxy", "env:2"}},
       &setting,
       "https",
       "example.com",
       "env:2"},
      {"the setting's for the others",
       {{"https_proxy", "env:2"}},
       &setting,
       "http",
       "example.com",
       "p:1"},
      {"all_proxy names every scheme",
       {{"all_proxy", "env:3"}},
       &setting,
       "ftp",
       "example.com",
       "env:3"},
      // no_proxy alone applies to the setting too; * is cmd's way to say
      // direct, where it cannot set an empty value.
      {"no_proxy=*", {{"no_proxy", "*"}}, &setting, "http", "example.com", {}},
      {"no_proxy for the host",
       {{"no_proxy", "example.com"}},
       &setting,
       "http",
       "www.example.com",
       {}},
      {"the bypass list", {}, &setting, "http", "a.intranet.example", {}},
      {"<local>: a name without a dot", {}, &setting, "http", "printer", {}},
      {"<local> leaves names with a dot", {}, &setting, "http", "a.b", "p:1"},
      {"loopback goes direct", {}, &setting, "http", "localhost", {}},
      {"127.0.0.0/8 too", {}, &setting, "http", "127.1.2.3", {}},
      {"and ::1", {}, &setting, "http", "[::1]", {}},
      {"unless <-loopback>", {}, &through_loopback, "http", "127.0.0.1", "p:1"},
      {"no setting", {}, nullptr, "http", "example.com", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto getenv = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(ChooseProxy(c.scheme, c.host, getenv, c.setting), c.expected);
  }
}

TEST(NoProxyCoversTest, NamesDomainsAndNetworks) {
  struct Case {
    const char* no_proxy;
    const char* host;
    bool expected;
  } cases[] = {
      {"", "a.com", false},
      {"*", "anything.example", true},
      {"a.com", "a.com", true},
      {"a.com", "A.COM", true},
      {"a.com", "www.a.com", true},
      {".a.com", "www.a.com", true},
      {".a.com", "a.com", true},
      {"a.com", "nota.com", false},
      {"a.com", "a.com.", true},
      {"b.com, a.com", "a.com", true},
      {"b.com a.com", "a.com", true},
      {"b.com,,c.com", "a.com", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"10.0.0.0/8", "10.1.2.3", true},
      {"10.0.0.0/8", "11.1.2.3", false},
      {"192.168.1.0/25", "192.168.1.200", false},
      {"::1", "[::1]", true},
      {"fd00::/8", "[fd12::1]", true},
      {"fd00::/8", "[fe80::1]", false},
      {"1.com", "127.0.0.1", false},
      // "*" covers everything only alone.
      {"*,a.com", "b.com", false},
      // The host comes as the address's serialisation has it; an entry is
      // read the same way, whichever way it is written.
      {"xn--bcher-kva.example", "xn--bcher-kva.example", true},
      {"B\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example", true},
      {".\xEF\xBD\x82\xC3\xBC"
       "cher.example",
       "www.xn--bcher-kva.example", true},
      {"\xEF\xBD\x88.example", "h.example", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.no_proxy) + " / " + c.host);
    EXPECT_EQ(NoProxyCovers(c.no_proxy, c.host), c.expected);
  }
}

TEST(AsciiProxyTest, OnlyAnInternationalNameChanges) {
  struct Case {
    const char* proxy;
    const char* expected;
  } cases[] = {
      {"http://u:p@B\xC3\xBC"
       "cher.example:3128/",
       "http://u:p@xn--bcher-kva.example:3128/"},
      {"b\xC3\xBC"
       "cher.example:8080",
       "xn--bcher-kva.example:8080"},
      {"socks5h://b\xC3\xBC"
       "cher.example",
       "socks5h://xn--bcher-kva.example"},
      {"proxy.example:3128", "proxy.example:3128"},
      {"http://[::1]:3128", "http://[::1]:3128"},
      {"HTTP://Proxy.Example", "HTTP://Proxy.Example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    EXPECT_EQ(AsciiProxy(c.proxy), c.expected);
  }
}

TEST(ProxyEndpointOfTest, HostAndPortWithoutCredentials) {
  struct Case {
    const char* proxy;
    const char* host;
    const char* port;
  } cases[] = {
      {"http://user:secret@proxy.example:3128", "proxy.example", "3128"},
      {"proxy.example:8080", "proxy.example", "8080"},
      {"proxy.example", "proxy.example", "1080"},
      {"https://proxy.example", "proxy.example", "443"},
      {"socks5://[::1]:9050", "[::1]", "9050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    const ProxyEndpoint endpoint = ProxyEndpointOf(c.proxy);
    EXPECT_EQ(endpoint.host, c.host);
    EXPECT_EQ(endpoint.port, c.port);
  }
}

}  // namespace
}  // namespace System::Net
