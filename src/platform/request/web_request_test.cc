#include "platform/request/web_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/io/stream_reader.h"
#include "platform/request/curl_web_request.h"
#include "platform/request/file_web_request.h"
#include "system.h"
#include "temp_dir.h"

namespace System::Net {
namespace {

// The kind of what Create makes of `address`: the request's kind, or the
// failure's.
std::string KindOf(const std::string& address, std::string* message = nullptr) {
  try {
    auto request = WebRequest::Create(address);
    if (dynamic_cast<FileWebRequest*>(request.get())) return "file";
    if (dynamic_cast<CurlWebRequest*>(request.get())) return "curl";
    return "other";
  } catch (const Exception& failure) {
    if (message != nullptr) *message = failure.Message();
    return failure.TypeName();
  }
}

TEST(WebRequestCreateTest, PicksTheKindOrRejects) {
  const char* const kBadUri = "System.UriFormatException";
  const char* const kNotSupported = "System.NotSupportedException";
  struct Case {
    const char* name;
    std::string address;
    std::string expected;
  } cases[] = {
      {"http", "http://example.com/", "curl"},
      {"https, scheme in capitals", "HTTPS://example.com/a", "curl"},
      {"ftp with credentials", "ftp://user:pw@example.com/dir/", "curl"},
      {"space in path", "http://example.com/a b", "curl"},
      {"ipv6 literal", "http://[::1]:8080/", "curl"},
      {"international domain name",
       "http://b\xC3\xBC"
       "cher.example/",
       "curl"},
      {"file", "file:///tmp/x", "file"},
      {"file on localhost", "FILE://localhost/tmp/x", "file"},
      {"absolute path", "/tmp/x", "file"},
      {"empty", "", kBadUri},
      {"only spaces", "   ", kBadUri},
      {"bare host", "example.com", kBadUri},
      {"bare host and port", "example.com:8080/x", kBadUri},
      {"relative path", "docs/readme.txt", kBadUri},
      // Windows users write relative paths so, and name shares by host.
      {"dot path", "./readme.txt", kWindows ? "file" : kBadUri},
      {"file on another host", "file://server/share/x",
       kWindows ? "file" : kBadUri},
      {"no host", "http://", kBadUri},
      {"port out of range", "http://example.com:99999/", kBadUri},
      {"space in host", "http://exa mple.com/", kBadUri},
      // Typed loosely, read as a browser reads it: a control character or
      // a space at either end is dropped, a backslash is a slash.
      {"control character at the end", "http://example.com/\x01", "curl"},
      {"spaces around", "  http://example.com/ ", "curl"},
      {"no slashes", "http:example.com", "curl"},
      {"backslashes", "http:\\\\example.com\\a", "curl"},
      {"file without slashes", "file:b.txt", "file"},
      {"file on an address", "file://127.0.0.1/etc/hostname",
       kWindows ? "file" : kBadUri},
      {"an encoded slash in a file path", "file:///srv/..%2F..%2Fetc/passwd",
       kBadUri},
      {"ipv6 zone", "http://[fe80::1%25eth0]/", kBadUri},
      {"ipv4 out of range", "http://256.0.0.1/", kBadUri},
      {"a joiner in the host",
       "http://a\xE2\x80\x8C"
       "b.example/",
       kBadUri},
      {"nul in file path", "file:///a%00b", kBadUri},
      {"gopher", "gopher://example.com/", kNotSupported},
      {"made-up scheme", "foo://bar", kNotSupported},
      {"javascript", "javascript:alert(1)", kNotSupported},
      {"mailto", "mailto:a@example.com", kNotSupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KindOf(c.address), c.expected);
  }
}

TEST(WebRequestCreateTest, RejectionMessagesAreOneSafeLine) {
  struct Case {
    const char* name;
    std::string address;
    std::string contains;
    std::string never;
  } cases[] = {
      {"suggests http", "example.com", "did you mean 'http://example.com'", ""},
      {"hides the password", "ftp://user:secret@example.com:99999/", "***",
       "secret"},
      {"escapes controls", "http://exa\nmple.com\x1b[2J/", "\\x0a", "\x1b"},
      {"names the scheme", "gopher://x", "'gopher'", ""},
      {"a space in the host", "http://exa mple.com/",
       "its host holds a character that no host name may", ""},
      {"a zone", "http://[fe80::1%25eth0]/", "may not name a zone", ""},
      {"a bad IPv4 address", "http://1.2.3.4.5/", "is not a valid IPv4 address",
       ""},
      {"a port", "http://h.example:7000000/", "its port is not a number", ""},
      {"hides the password behind backslashes", "http:\\\\u:secret@h:99999/",
       "***", "secret"},
      {"a folder", "file:///a%2fb", "would name another folder", ""},
      {"an option is not an address", "--help",
       "Invalid URI: '--help' is not an address", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message;
    KindOf(c.address, &message);
    EXPECT_NE(message.find(c.contains), std::string::npos) << message;
    if (!c.never.empty()) {
      EXPECT_EQ(message.find(c.never), std::string::npos) << message;
    }
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(FileWebRequestTest, PercentEscapesNameTheFile) {
  const std::string dir = MakeTempDir("urlcat-test");
  const std::string path = dir + "/a b%c\xC3\xA9.txt";
  std::ofstream(std::filesystem::u8path(path)) << "found";

  auto request = WebRequest::Create("file://" + dir + "/a%20b%25c%C3%A9.txt");
  auto response = request->GetResponse();
  IO::StreamReader reader(response->GetResponseStream(), Text::Encoding::UTF8);
  EXPECT_EQ(reader.ReadToEnd().View(), "found");

  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace System::Net
