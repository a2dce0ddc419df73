#include "tool/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/request/web_request.h"
#include "tool/identity.h"

namespace urlcat {
namespace {

// urlcat's words after the factory's, where an address it rejects leaves
// the user something to act on.
TEST(ReportTest, AddsUrlcatsWordsToTheFactorys) {
  struct Case {
    const char* address;
    std::vector<std::string> report;
  } cases[] = {
      {"--help",
       {"urlcat: unhandled System.UriFormatException: Invalid URI: '--help' "
        "is not an address; " +
            Usage(),
        Identity()}},
      {"gopher://x",
       {"urlcat: unhandled System.NotSupportedException: The URI scheme "
        "'gopher' is not supported; urlcat reads http, https, ftp and file "
        "addresses."}},
      {"example.org:8080",
       {"urlcat: unhandled System.UriFormatException: Invalid URI: "
        "'example.org:8080' has no scheme; did you mean "
        "'http://example.org:8080'?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    try {
      System::Net::WebRequest::Create(c.address);
      ADD_FAILURE() << "accepted";
    } catch (const System::Exception& failure) {
      EXPECT_EQ(UnhandledReport(failure, {c.address}), c.report);
    }
  }
  EXPECT_EQ(
      UnhandledReport(System::OutOfMemoryException(
                          "The body needs more and urlcat holds at "
                          "most 10 bytes (the limit set on the request)."),
                      {"http://example.org/"}),
      std::vector<std::string>{
          "urlcat: unhandled System.OutOfMemoryException: The body needs "
          "more and urlcat holds at most 10 bytes (the limit set on the "
          "request); nothing was written."});
  EXPECT_EQ(UnhandledReport("exception", "bad\nthing"),
            "urlcat: unhandled exception: bad\\x0athing");
}

// What urlcat's requests call it, and what their messages then name.
TEST(ReportTest, TheUserAgentNamesUrlcat) {
  EXPECT_EQ(UserAgent(), "urlcat/" URLCAT_VERSION);
  auto request = System::Net::WebRequest::Create("http://example.org/");
  EXPECT_EQ(request->UserAgent(), "");
  EXPECT_EQ(request->Limits().client, "this program");
  request->SetUserAgent(UserAgent());
  EXPECT_EQ(request->Limits().client, "urlcat");
}

// The line an option typed for the version gets: this version, and each
// library with the version it reports as it runs.
TEST(ReportTest, TheIdentityNamesEachLibraryAndItsVersion) {
  const std::string line = Identity();
  EXPECT_EQ(line.rfind("urlcat " URLCAT_VERSION ", with libcurl ", 0), 0u)
      << line;
  EXPECT_NE(line.find(" and ada "), std::string::npos) << line;
  EXPECT_EQ(line.back(), '.');
  bool tls = false;
  for (const System::Net::Component& c :
       System::Net::WebRequest::Components()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.name.empty());
    EXPECT_NE(line.find(c.name + (c.version.empty() ? "" : " " + c.version)),
              std::string::npos);
    tls = tls || c.name == "OpenSSL" || c.name == "Schannel";
  }
  EXPECT_TRUE(tls) << line;
}

}  // namespace
}  // namespace urlcat
