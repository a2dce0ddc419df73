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
      {"control character", "http://example.com/\x01", kBadUri},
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
      {"a space in the host, in the same words on every libcurl",
       "http://exa mple.com/", "its host name is not valid", ""},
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
