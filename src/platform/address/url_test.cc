#include "platform/address/url.h"

#include <gtest/gtest.h>

#include <string>

#include "system.h"

namespace System::Net {
namespace {

TEST(EncodeTypedCharactersTest, AsBrowsersDo) {
  struct Case {
    const char* name;
    std::string address;
    std::string expected;
  } cases[] = {
      {"nothing to do", "http://a.com/x?y=1#z", "http://a.com/x?y=1#z"},
      {"space in the path", "http://a.com/a b", "http://a.com/a%20b"},
      {"space in the query", "http://a.com/?q=a b", "http://a.com/?q=a%20b"},
      {"non-ASCII, upper-case hex", "http://a.com/\xC3\xA9t\xC3\xA9?\xC3\xA9",
       "http://a.com/%C3%A9t%C3%A9?%C3%A9"},
      {"in the fragment too", "http://a.com/#a b", "http://a.com/#a%20b"},
      {"escapes stay as they are", "http://a.com/%2f%C3%A9",
       "http://a.com/%2f%C3%A9"},
      // The host is IDN's business, and a space there is an error for the
      // parser to find.
      {"international host kept",
       "http://b\xC3\xBC"
       "cher.example/\xC3\xBC",
       "http://b\xC3\xBC"
       "cher.example/%C3%BC"},
      {"space in the host kept", "http://a b.com/ c", "http://a b.com/%20c"},
      {"credentials kept", "ftp://u s:p@a.com/ ", "ftp://u s:p@a.com/%20"},
      {"no path", "http://a.com", "http://a.com"},
      {"control characters kept", "http://a.com/\x01\x7f",
       "http://a.com/\x01\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeTypedCharacters(c.address), c.expected);
  }
}

TEST(ParseTargetTest, SplitsOffCredentialsAndEncodes) {
  Target target;
  ASSERT_TRUE(ParseTarget(
      "HTTP://alice:s%40cret@B\xC3\xBC.Example:8080/a b?q=\xC3\xA9", target));
  EXPECT_EQ(target.url, "http://xn--b-eha.example:8080/a%20b?q=%C3%A9");
  EXPECT_EQ(target.host, "B\xC3\xBC.Example");
  EXPECT_EQ(target.origin, (Origin{"http", "b\xC3\xBC.example", "8080"}));
  EXPECT_TRUE(target.has_user);
  EXPECT_EQ(target.user, "alice");
  EXPECT_EQ(target.password, "s@cret");
}

TEST(ToAsciiHostTest, ConvertsAsLibcurlWithoutTheLocale) {
  struct Case {
    const char* host;
    const char* expected;
  } cases[] = {
      {"example.org", "example.org"},
      {"EXAMPLE.org", "EXAMPLE.org"},  // ASCII is left to libcurl
      {"127.0.0.1", "127.0.0.1"},
      {"b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"B\xC3\xBC"
       "CHER.example",
       "xn--bcher-kva.example"},
      // IDNA2008 keeps the sharp s; Windows' conversion, which libcurl
      // uses there, is IDNA2003's and maps it to "ss".
      {"fa\xC3\x9F.de", kWindows ? "fass.de" : "xn--fa-hia.de"},
      // A snowman is disallowed by IDNA2008; IDNA2003 takes it.
      {"\xE2\x98\x83.net", "xn--n3h.net"},
      // Not UTF-8, and a name no processing accepts: left for libcurl to
      // refuse.
      {"a\xFF.example", "a\xFF.example"},
      {"xn--a\xC3\xBC.example", "xn--a\xC3\xBC.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(ToAsciiHost(c.host), c.expected);
  }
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(RedactUserInfo(c.input), c.expected);
  }
}

}  // namespace
}  // namespace System::Net
