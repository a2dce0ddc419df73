#include "app/identity.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/exceptions.h"
#include "platform/net/web_request.h"

namespace urlcat {
namespace {

// The platform's words where it names the program, with urlcat's identity
// handed over as start-up hands it.
TEST(IdentityTest, NamesUrlcatWhereThePlatformNamesTheProgram) {
  const System::ProgramIdentity before = System::Program();
  System::SetProgram(Identity());
  struct Case {
    const char* address;
    std::string message;
  } cases[] = {
      {"--help",
       "Invalid URI: '--help' is not an address; usage: urlcat ADDRESS (an "
       "http, https, ftp or file URL, or an absolute path); see man urlcat."},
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
  System::SetProgram(before);
}

}  // namespace
}  // namespace urlcat
