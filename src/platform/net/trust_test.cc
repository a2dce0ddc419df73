#include "platform/net/trust.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

namespace System::Net {
namespace {

// Three system stores: one hashed, one with certificates but no hash
// links, and one that is not there.
class TrustTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/urlcat-trust-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    hashed_ = root_ + "/hashed";
    plain_ = root_ + "/plain";
    missing_ = root_ + "/missing";
    ASSERT_EQ(mkdir(hashed_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(plain_.c_str(), 0700), 0);
    for (const char* file : {"ca-certificates.crt", "ca.pem", "1a2b3c4d.0"}) {
      std::ofstream(hashed_ + "/" + file) << "x";
    }
    // Near misses of the hash-link name.
    for (const char* file : {"ca-certificates.crt", "1a2b3c4d.pem",
                             "1A2B3C4D.0", "1a2b3c4.0", "1a2b3c4d."}) {
      std::ofstream(plain_ + "/" + file) << "x";
    }
  }

  void TearDown() override {
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  std::string root_, hashed_, plain_, missing_;
};

TEST_F(TrustTest, SettingsAreTheWholeTrustElseTheHashedDirectory) {
  struct Case {
    const char* name;
    const char* cert_file;
    const char* cert_dir;
    std::string system_dir;
    std::optional<Trust> expected;
  } cases[] = {
      {"hashed system directory alone", nullptr, nullptr, hashed_,
       Trust{"", hashed_}},
      {"no hash links: libcurl's bundle", nullptr, nullptr, plain_,
       std::nullopt},
      {"no system directory: libcurl's bundle", nullptr, nullptr, missing_,
       std::nullopt},
      {"SSL_CERT_FILE alone", "/ca.pem", nullptr, hashed_,
       Trust{"/ca.pem", ""}},
      {"SSL_CERT_DIR alone", nullptr, "/certs", hashed_, Trust{"", "/certs"}},
      {"both", "/ca.pem", "/certs", hashed_, Trust{"/ca.pem", "/certs"}},
      {"empty settings count as unset", "", "", hashed_, Trust{"", hashed_}},
      {"empty file, set directory", "", "/certs", plain_, Trust{"", "/certs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseTrust(c.cert_file, c.cert_dir, c.system_dir), c.expected);
  }
}

}  // namespace
}  // namespace System::Net
