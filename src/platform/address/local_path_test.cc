#include "platform/address/local_path.h"

#include <gtest/gtest.h>

namespace System::Net {
namespace {

TEST(LocalPathTest, PathsAreTakenAsEachSystemsUsersWriteThem) {
  const struct {
    const char* address;
    bool posix;
    bool windows;
  } cases[] = {
      {"/etc/hostname", true, true},
      {"/dir/file.txt", true, true},
      {"C:\\dir\\file.txt", false, true},
      {"c:/dir/file.txt", false, true},
      {"\\\\server\\share\\file.txt", false, true},
      {"\\dir\\file.txt", false, true},
      {"dir\\file.txt", false, true},
      {".\\file.txt", false, true},
      {"../file.txt", false, true},
      {"./file.txt", false, true},
      {"http://example.com/", false, false},
      {"file:///C:/dir/file.txt", false, false},  // a URL, for the URL parser
      // The URL Standard reads a backslash as a slash in these schemes.
      {"http:\\\\host\\dir", false, false},
      {"FILE:\\\\server\\share", false, false},
      {"ab:\\dir", false, true},  // no scheme of ours: a relative path
      {"example.com", false, false},
      {"file.txt", false, false},  // reads as a host name: no guess
      {"C:", false, false},
      {"", false, false},
      {"/?", true, false},  // Windows' way to ask for the usage: an option
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(LocalPathOf(c.address, PathStyle::kPosix).has_value(), c.posix);
    EXPECT_EQ(LocalPathOf(c.address, PathStyle::kWindows).has_value(),
              c.windows);
  }
}

TEST(LocalPathTest, OptionsAreNoAddress) {
  const struct {
    const char* address;
    bool posix;
    bool windows;
  } cases[] = {
      {"--help", true, true}, {"-h", true, true},           {"-", true, true},
      {"/?", false, true},    {"/etc", false, false},       {"", false, false},
      {"a-b", false, false},  {"http://x/-", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsOption(c.address, PathStyle::kPosix), c.posix);
    EXPECT_EQ(IsOption(c.address, PathStyle::kWindows), c.windows);
  }
}

}  // namespace
}  // namespace System::Net
