#include "platform/address/url.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>

#include "json.h"
#include "system.h"

namespace System::Net {
namespace {

// The web platform's own URL tests (tests/data/wpt/), the ones every
// browser runs.
Json WptData(const std::string& name) {
  return ReadJsonFile(std::string(URLCAT_TEST_DATA) + "/wpt/" + name);
}

std::string Decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool HasEncoded(std::string path, const char* code) {
  for (char& c : path) c = static_cast<char>(std::toupper(c));
  return path.find(code) != std::string::npos;
}

// The file addresses that the standard reads but urlcat refuses on
// purpose, each rule with its reason. (The cases have file hosts, and no
// encoded slash in a file path: ParseAddressTest has those.)
struct Refusal {
  const char* reason;
  AddressProblem problem;
  bool (*applies)(const Json& c);
};
const Refusal kRefusedOnPurpose[] = {
    {"a file address names no host but localhost (on Windows, a UNC share)",
     AddressProblem::kFileHost,
     [](const Json& c) { return !c["hostname"].text.empty(); }},
    {"an encoded slash, backslash or NUL in a segment would name another "
     "folder than the one written",
     AddressProblem::kFileSegment,
     [](const Json& c) {
       const std::string& path = c["pathname"].text;
       return HasEncoded(path, "%2F") || HasEncoded(path, "%5C") ||
              HasEncoded(path, "%00");
     }},
};

// The hosts of http, https and ftp addresses that urlcat refuses on
// purpose though the standard reads them, and why.
constexpr const char* kUnreachableHost =
    "a host name of other characters than letters, digits, \"-\", \"_\" "
    "and dots can be neither looked up nor handed to libcurl";
bool IsNameOrAddress(const std::string& host) {
  return host.front() == '[' ||
         host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.") ==
             std::string::npos;
}

// The request that libcurl is given for a URL: its serialisation without
// the credentials and the fragment.
std::string RequestOf(const Json& c) {
  std::string href = c["href"].text;
  href = href.substr(0, href.find('#'));
  const std::string& user = c["username"].text;
  const std::string& password = c["password"].text;
  if (user.empty() && password.empty()) return href;
  const std::string userinfo =
      user + (password.empty() ? "" : ":" + password) + "@";
  const size_t at = href.find(userinfo);
  return href.substr(0, at) + href.substr(at + userinfo.size());
}

TEST(WptUrlTest, ReadsEveryAddressAsTheStandardDoes) {
  const Json cases = WptData("urltestdata.json");
  std::map<const Refusal*, bool> refusals_met;
  bool unreachable_met = false;
  size_t checked = 0;
  for (const Json& c : cases.items) {
    if (c.kind != Json::Kind::kObject) continue;  // a comment
    const std::string& input = c["input"].text;
    const bool fails = c["failure"].boolean;
    SCOPED_TRACE("input: " + input +
                 (c["base"].IsNull() ? std::string(" (no base)")
                                     : " base: " + c["base"].text));
    ++checked;
    // A Location against the address it came from; an address alone as
    // the request factory reads it.
    std::string href;
    if (!c["base"].IsNull()) {
      href = ResolveLocation(c["base"].text, input);
      EXPECT_EQ(href, fails ? "" : c["href"].text);
      if (fails) continue;
    } else {
      const ParsedAddress parsed = ParseAddress(input, PathStyle::kPosix);
      if (fails) {
        EXPECT_TRUE(parsed.problem);
        continue;
      }
      href = c["href"].text;
    }
    // What an address the standard reads comes to: the request libcurl is
    // given, or the file that is opened.
    const std::string& protocol = c["protocol"].text;
    if (protocol == "http:" || protocol == "https:" || protocol == "ftp:") {
      if (!IsNameOrAddress(c["hostname"].text)) {
        SCOPED_TRACE(kUnreachableHost);
        unreachable_met = true;
        Target target;
        EXPECT_FALSE(ParseTarget(href, target));
        EXPECT_EQ(ParseAddress(href).problem, AddressProblem::kHostCharacter);
        continue;
      }
      Target target;
      ASSERT_TRUE(ParseTarget(href, target));
      EXPECT_EQ(target.url, RequestOf(c));
      EXPECT_EQ(target.origin.host, c["hostname"].text);
      EXPECT_EQ(target.origin.scheme + ":", protocol);
      if (!c["port"].text.empty()) {
        EXPECT_EQ(target.origin.port, c["port"].text);
      }
      EXPECT_EQ(target.has_user,
                !c["username"].text.empty() || !c["password"].text.empty());
      EXPECT_EQ(target.user, Decoded(c["username"].text));
      EXPECT_EQ(target.password, Decoded(c["password"].text));
    } else if (protocol == "file:") {
      const ParsedAddress parsed = ParseAddress(href, PathStyle::kPosix);
      const Refusal* refusal = nullptr;
      for (const Refusal& r : kRefusedOnPurpose) {
        if (refusal == nullptr && r.applies(c)) refusal = &r;
      }
      if (refusal != nullptr) {
        refusals_met[refusal] = true;
        SCOPED_TRACE(refusal->reason);
        EXPECT_EQ(parsed.problem, refusal->problem);
        continue;
      }
      EXPECT_EQ(parsed.problem, std::nullopt);
      EXPECT_EQ(parsed.file_path, Decoded(c["pathname"].text));
    }
  }
  EXPECT_GT(checked, 0u) << "no cases read";
  EXPECT_TRUE(refusals_met[&kRefusedOnPurpose[0]]);
  EXPECT_TRUE(unreachable_met);
}

// Host names as the standard's UTS 46 step reads them, in an https
// address as the web platform's own harness puts them.
TEST(WptUrlTest, HostsAsUts46ReadsThem) {
  const Json cases = WptData("IdnaTestV2.json");
  for (const Json& c : cases.items) {
    if (c.kind != Json::Kind::kObject) continue;
    const std::string& input = c["input"].text;
    // What the harness leaves out: an empty name, and characters that end
    // a host before the UTS 46 step sees them.
    if (input.empty() ||
        input.find_first_of(std::string("\0\t\n\r #%/:<>?@[\\]^|", 18)) !=
            std::string::npos) {
      continue;
    }
    SCOPED_TRACE("host: " + input);
    Target target;
    const bool parsed = ParseTarget("https://" + input + "/x", target);
    if (c["output"].IsNull()) {
      EXPECT_FALSE(parsed) << target.origin.host;
      EXPECT_EQ(CanonicalHost(input), std::nullopt);
    } else {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(target.origin.host, c["output"].text);
      EXPECT_EQ(target.url, "https://" + c["output"].text + "/x");
      EXPECT_EQ(CanonicalHost(input), c["output"].text);
    }
  }
}

TEST(ParseTargetTest, SplitsOffCredentialsAndFragment) {
  Target target;
  ASSERT_TRUE(ParseTarget(
      "HTTP://alice:s%40cret@B\xC3\xBC.Example:8080/a b?q=\xC3\xA9#top",
      target));
  EXPECT_EQ(target.url, "http://xn--b-eha.example:8080/a%20b?q=%C3%A9");
  EXPECT_EQ(target.origin.host, "xn--b-eha.example");
  EXPECT_EQ(target.shown_host, "b\xC3\xBC.example");
  EXPECT_EQ(target.origin, (Origin{"http", "xn--b-eha.example", "8080"}));
  EXPECT_TRUE(target.has_user);
  EXPECT_EQ(target.user, "alice");
  EXPECT_EQ(target.password, "s@cret");
  // An empty user name and password are none.
  ASSERT_TRUE(ParseTarget("http://@h.example/", target));
  EXPECT_FALSE(target.has_user);
  EXPECT_EQ(target.origin.port, "80");
  ASSERT_TRUE(ParseTarget("ftp://h.example/", target));
  EXPECT_EQ(target.origin.port, "21");
  // Any scheme, for the redirect rule to judge.
  ASSERT_TRUE(ParseTarget("FILE:///etc/passwd", target));
  EXPECT_EQ(target.origin.scheme, "file");
  EXPECT_FALSE(ParseTarget("http://[::1/", target));
}

// What urlcat asks for where libcurl's reading differed from a browser's:
// the host that is asked, and the path.
TEST(ParseAddressTest, ReadsAsABrowserDoes) {
  struct Case {
    const char* name;
    std::string address;
    std::string url;  // empty: refused
    std::optional<AddressProblem> problem;
  } cases[] = {
      {"a backslash ends the host", "http://evil.example\\@good.example/",
       "http://evil.example/@good.example/", std::nullopt},
      {"with a port", "http://evil.example:81\\@good.example/",
       "http://evil.example:81/@good.example/", std::nullopt},
      {"after an IPv6 address", "https://[::1]\\@good.example/",
       "https://[::1]/@good.example/", std::nullopt},
      {"slashes either way", "http:\\\\h.example\\a\\b", "http://h.example/a/b",
       std::nullopt},
      {"no slashes", "http:h.example/a", "http://h.example/a", std::nullopt},
      {"spaces, tabs and newlines typed", " \thttp://h.exa\nmple/a\tb \n",
       "http://h.example/ab", std::nullopt},
      {"a space typed in the path", "http://h.example/a b?c d#e f",
       "http://h.example/a%20b?c%20d", std::nullopt},
      {"encoded dot segments", "http://h.example/a/%2e%2E/b/./%2e/c",
       "http://h.example/b/c", std::nullopt},
      {"a control character, encoded", "http://h.example/a\x01z",
       "http://h.example/a%01z", std::nullopt},
      {"IPv4 with a final dot", "http://127.0.0.1./", "http://127.0.0.1/",
       std::nullopt},
      {"IPv4 in hex", "http://0x.0x.0x.0x1/", "http://0.0.0.1/", std::nullopt},
      {"IPv4 with an ideographic full stop", "http://127.0.0.1\xE3\x80\x82/",
       "http://127.0.0.1/", std::nullopt},
      {"a fullwidth name", "http://\xEF\xBD\x88.example/", "http://h.example/",
       std::nullopt},
      {"IPv4 out of range", "http://256.0.0.1/", "", AddressProblem::kIpv4},
      {"five parts", "http://1.2.3.4.5/", "", AddressProblem::kIpv4},
      {"a zone id", "http://[fe80::1%25eth0]/", "", AddressProblem::kIpv6Zone},
      {"an encoded zone", "http://[::%31]/", "", AddressProblem::kIpv6Zone},
      {"a bad IPv6 address", "http://[::1::2]/", "", AddressProblem::kIpv6},
      {"a joiner",
       "http://a\xE2\x80\x8C"
       "b.example/",
       "", AddressProblem::kHost},
      {"a bidi rule broken",
       "http://\xD8\xB4"
       "a.example/",
       "", AddressProblem::kHost},
      {"bad punycode", "http://xn--a.example/", "", AddressProblem::kHost},
      {"a fullwidth at",
       "https://good.example\xEF\xBC\xA0"
       "evil.example/",
       "", AddressProblem::kHost},
      {"a space in the host", "http://exa mple.com/", "",
       AddressProblem::kHostCharacter},
      {"a port too large", "http://h.example:65536/", "",
       AddressProblem::kPort},
      {"a port with letters", "ftp://h.example:2l/", "", AddressProblem::kPort},
      {"no host", "http:///", "", AddressProblem::kNoHost},
      {"credentials and no host", "https://u:p@/", "", AddressProblem::kNoHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedAddress parsed = ParseAddress(c.address);
    EXPECT_EQ(parsed.problem, c.problem);
    if (!c.problem) {
      EXPECT_EQ(parsed.target.url, c.url);
    }
  }
}

TEST(ParseAddressTest, FileAddressesNameOneFile) {
  struct Case {
    const char* name;
    std::string address;
    PathStyle style;
    std::string path;  // empty: refused
    std::optional<AddressProblem> problem;
  } cases[] = {
      {"decoded", "file:///tmp/a%20b%C3%A9", PathStyle::kPosix,
       "/tmp/a b\xC3\xA9", std::nullopt},
      {"localhost is none", "FILE://LocalHost/etc/hostname", PathStyle::kPosix,
       "/etc/hostname", std::nullopt},
      // As a browser reads it: from the root, never the working directory.
      {"no slashes", "file:b.txt", PathStyle::kPosix, "/b.txt", std::nullopt},
      {"dot segments stay inside", "file:///srv/a/../../../etc/passwd",
       PathStyle::kPosix, "/etc/passwd", std::nullopt},
      {"encoded dots too", "file:///srv/%2e%2e/x", PathStyle::kPosix, "/x",
       std::nullopt},
      {"an encoded slash", "file:///srv/..%2F..%2Fetc/passwd",
       PathStyle::kPosix, "", AddressProblem::kFileSegment},
      {"an encoded backslash", "file:///srv/a%5cb", PathStyle::kPosix, "",
       AddressProblem::kFileSegment},
      {"an encoded NUL", "file:///a%00b", PathStyle::kPosix, "",
       AddressProblem::kFileSegment},
      // ada keeps these dot segments, which the standard removes.
      {"a dot segment the parser left", "file:dttp://.@b2/../F/x",
       PathStyle::kPosix, "", AddressProblem::kFileSegment},
      {"a host", "file://127.0.0.1/etc/hostname", PathStyle::kPosix, "",
       AddressProblem::kFileHost},
      {"a drive", "file:///C:/dir/a%20b.txt", PathStyle::kWindows,
       "C:/dir/a b.txt", std::nullopt},
      {"a drive stays", "file:///C:/../../x", PathStyle::kWindows, "C:/x",
       std::nullopt},
      {"a UNC share", "file://server/share/x", PathStyle::kWindows,
       "//server/share/x", std::nullopt},
      {"dots that Windows reads as the folder above", "file:///C:/a/.../b",
       PathStyle::kWindows, "", AddressProblem::kFileSegment},
      {"backslashes are slashes", "file:///C:\\a\\..\\b", PathStyle::kWindows,
       "C:/b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedAddress parsed = ParseAddress(c.address, c.style);
    EXPECT_EQ(parsed.scheme, "file");
    EXPECT_EQ(parsed.problem, c.problem);
    if (!c.problem) {
      EXPECT_EQ(parsed.file_path, c.path);
    }
  }
}

TEST(ResolveLocationTest, AsABrowserFollowsIt) {
  struct Case {
    const char* location;
    const char* expected;
  } cases[] = {
      {"/b?c", "http://h.example/b?c"},
      {"\\\\evil.example/x", "http://evil.example/x"},
      {"//evil.example\\@good.example/", "http://evil.example/@good.example/"},
      {"https:other.example", "https://other.example/"},
      {"http:b", "http://h.example/a/b"},  // the same scheme: relative
      {" ../c ", "http://h.example/c"},
      {"http://[::1%25lo]/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(ResolveLocation("http://h.example/a/", c.location), c.expected);
  }
}

TEST(CanonicalHostTest, OneNameForEachHost) {
  EXPECT_EQ(CanonicalHost("B\xC3\xBC"
                          "cher.Example"),
            "xn--bcher-kva.example");
  EXPECT_EQ(CanonicalHost("xn--bcher-kva.example"), "xn--bcher-kva.example");
  EXPECT_EQ(CanonicalHost("\xEF\xBD\x82\xC3\xBC"
                          "cher.example"),
            "xn--bcher-kva.example");
  EXPECT_EQ(CanonicalHost("0x7f.1"), "127.0.0.1");
  EXPECT_EQ(CanonicalHost("[0::1]"), "[::1]");
  EXPECT_EQ(CanonicalHost("a/b"), std::nullopt);
  EXPECT_EQ(CanonicalHost("h:80"), std::nullopt);
  EXPECT_EQ(CanonicalHost(""), std::nullopt);
}

TEST(SplitUrlTest, FindsThePartsByTheirText) {
  struct Case {
    const char* address;
    const char* scheme;
    bool has_authority;
    const char* authority;
    const char* rest;
  } cases[] = {
      {"http://u:p@h:80/a?b#c", "http", true, "u:p@h:80", "/a?b#c"},
      {"HTTP://h", "HTTP", true, "h", ""},
      {"http://h?q", "http", true, "h", "?q"},
      {"mailto:a@b", "mailto", false, "", "a@b"},
      {"/etc/hostname", "", false, "", "/etc/hostname"},
      {"a/b:c", "", false, "", "a/b:c"},
      {"//h/p", "", true, "h", "/p"},
      {":x", "", false, "", ":x"},
      {"host:8080", "host", false, "", "8080"},
      // As the standard splits the schemes with hosts.
      {"http:\\\\u:p@h\\a", "http", true, "u:p@h", "\\a"},
      {"https:u:p@h/a", "https", true, "u:p@h", "/a"},
      {"http://evil\\@good/", "http", true, "evil", "\\@good/"},
      {"file:b.txt", "file", false, "", "b.txt"},
      {"file:\\\\h\\a", "file", true, "h", "\\a"},
      {"foo:\\\\h", "foo", false, "", "\\\\h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const UrlSyntax syntax = SplitUrl(c.address);
    EXPECT_EQ(syntax.scheme, c.scheme);
    EXPECT_EQ(syntax.has_authority, c.has_authority);
    EXPECT_EQ(syntax.authority, c.authority);
    EXPECT_EQ(syntax.rest, c.rest);
  }
}

TEST(SplitUrlTest, TheHostAndPortOfTheAuthority) {
  struct Case {
    const char* address;
    const char* host;
    const char* port;
  } cases[] = {
      {"http://u:p@h.example:8080/a", "h.example", "8080"},
      {"http://a@b@h.example/", "h.example", ""},
      {"https://[::1]:443/", "[::1]", "443"},
      {"https://[::1]/", "[::1]", ""},
      // What no parser accepts stays the host, whole, for the message.
      {"http://[::1/", "[::1", ""},
      {"http://[::1]x:80/", "[::1]x:80", ""},
      {"http://h.example:/", "h.example", ""},
      {"mailto:a@b", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const UrlSyntax syntax = SplitUrl(c.address);
    EXPECT_EQ(syntax.host, c.host);
    EXPECT_EQ(syntax.port, c.port);
  }
}

TEST(RedactUserInfoTest, HidesCredentialsOnly) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"http://user:secret@host/path", "http://***@host/path"},
      {"ftp://user@host/", "ftp://***@host/"},
      {"http://host/a@b", "http://host/a@b"},
      {"http://a:b@c@host?x@y", "http://***@host?x@y"},
      {"no scheme user:pw@host", "no scheme user:pw@host"},
      {"foo bar://u:p@h/x", "foo bar://***@h/x"},
      {"http://u:p@h", "http://***@h"},
      {"http:\\\\u:secret@h/", "http:\\\\***@h/"},
      {"http:u:secret@h/", "http:***@h/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(RedactUserInfo(c.input), c.expected);
  }
}

}  // namespace
}  // namespace System::Net
