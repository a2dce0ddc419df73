#include "tool/identity.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/exceptions.h"
#include "platform/request/web_request.h"

namespace urlcat {
namespace {

// The platform's words where it names the program, with urlcat's identity
// handed over as start-up hands it.
// Hands urlcat's identity to the platform for one test, and the one before
// back after it, whatever the test does.
class ScopedIdentity {
 public:
  ScopedIdentity() : before_(System::Program()) {
    System::SetProgram(Identity());
  }
  ~ScopedIdentity() { System::SetProgram(before_); }

 private:
  System::ProgramIdentity before_;
};

TEST(IdentityTest, NamesUrlcatWhereThePlatformNamesTheProgram) {
  const ScopedIdentity identity;
  struct Case {
    const char* address;
    std::string message;
  } cases[] = {
      {"--help", "Invalid URI: '--help' is not an address."},
      {"gopher://x",
       "The URI scheme 'gopher' is not supported; urlcat reads http, https, "
       "ftp and file addresses."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    try {
      System::Net::WebRequest::Create(c.address);
      ADD_FAILURE() << "accepted";
    } catch (const System::Exception& failure) {
      EXPECT_EQ(failure.Message(), c.message);
    }
  }
  EXPECT_EQ(System::Net::WebRequest::Create("http://example.org/")->UserAgent(),
            "urlcat/" URLCAT_VERSION);
}

}  // namespace
}  // namespace urlcat
