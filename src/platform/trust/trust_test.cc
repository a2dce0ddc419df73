#include "platform/trust/trust.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace System::Net {
namespace {

namespace fs = std::filesystem;

// Each case lays out a system's trust under a root of its own: the files
// it holds ("x" in each), empty files, and links.
struct Layout {
  std::vector<std::string> files;
  std::vector<std::string> empty = {};
  std::vector<std::pair<std::string, std::string>> links = {};  // at, to
};

class TrustTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/urlcat-trust-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    base_ = name;
  }
  void TearDown() override { fs::remove_all(base_); }

  // A fresh root holding `layout`.
  std::string Lay(const Layout& layout) {
    const std::string root = base_ + "/" + std::to_string(roots_++);
    auto make = [&](const std::string& path, const char* content) {
      fs::create_directories(fs::path(root + path).parent_path());
      std::ofstream(root + path) << content;
    };
    for (const std::string& path : layout.files) make(path, "x");
    for (const std::string& path : layout.empty) make(path, "");
    for (const auto& [at, to] : layout.links) {
      fs::create_directories(fs::path(root + at).parent_path());
      fs::create_symlink(to, root + at);
    }
    return root;
  }

  std::string base_;
  int roots_ = 0;
};

TEST_F(TrustTest, EachDistributionsTrustIsFound) {
  const std::string kDebianBundle = "/etc/ssl/certs/ca-certificates.crt";
  const std::string kRhelBundle =
      "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem";
  // A store larger than one piece of its listing: the hash link may come
  // in any piece, and where there is none every piece is read.
  std::vector<std::string> many = {kDebianBundle};
  for (int i = 0; i < 400; ++i) {
    many.push_back("/etc/ssl/certs/Some_Authority_Of_A_Long_Name_" +
                   std::to_string(i) + ".pem");
  }
  std::vector<std::string> many_and_hashed = many;
  many_and_hashed.push_back("/etc/ssl/certs/abcdef01.0");
  struct Case {
    const char* name;
    Layout layout;
    std::optional<Trust> expected;  // paths under the case's root
  } cases[] = {
      {"a hash link among 400 other names",
       {many_and_hashed},
       Trust{"", "/etc/ssl/certs"}},
      {"400 names and no hash link", {many}, Trust{kDebianBundle, ""}},
      {"Debian: the hashed directory alone",
       {{kDebianBundle, "/etc/ssl/certs/1a2b3c4d.0"}},
       Trust{"", "/etc/ssl/certs"}},
      {"Debian's bundle without hash links",
       {{kDebianBundle, "/etc/ssl/certs/ca.pem"}},
       Trust{kDebianBundle, ""}},
      {"Fedora: the bundle, through its link",
       {{kRhelBundle},
        {},
        {{"/etc/pki/tls/certs/ca-bundle.crt",
          "../../ca-trust/extracted/pem/tls-ca-bundle.pem"},
         {"/etc/ssl/certs", "../pki/tls/certs"}}},
       Trust{"/etc/pki/tls/certs/ca-bundle.crt", ""}},
      {"Fedora, rehashed",
       {{"/etc/pki/tls/certs/ca-bundle.crt", "/etc/pki/tls/certs/0123abcd.1"}},
       Trust{"", "/etc/pki/tls/certs"}},
      {"RHEL with only the extracted bundle",
       {{kRhelBundle}},
       Trust{kRhelBundle, ""}},
      {"openSUSE",
       {{"/etc/ssl/ca-bundle.pem"}},
       Trust{"/etc/ssl/ca-bundle.pem", ""}},
      {"OpenELEC",
       {{"/etc/pki/tls/cacert.pem"}},
       Trust{"/etc/pki/tls/cacert.pem", ""}},
      {"Alpine", {{"/etc/ssl/cert.pem"}}, Trust{"/etc/ssl/cert.pem", ""}},
      {"the earlier bundle wins",
       {{"/etc/ssl/cert.pem", "/etc/ssl/ca-bundle.pem", kRhelBundle}},
       Trust{"/etc/ssl/ca-bundle.pem", ""}},
      {"an empty bundle is passed over",
       {{"/etc/ssl/cert.pem"}, {kDebianBundle}},
       Trust{"/etc/ssl/cert.pem", ""}},
      {"a directory named like a bundle is passed over",
       {{"/etc/ssl/ca-bundle.pem/x", "/etc/ssl/cert.pem"}},
       Trust{"/etc/ssl/cert.pem", ""}},
      {"near misses of a hash link",
       {{"/etc/ssl/certs/1a2b3c4d.pem", "/etc/ssl/certs/1A2B3C4D.0",
         "/etc/ssl/certs/1a2b3c4.0", "/etc/ssl/certs/1a2b3c4d."}},
       std::nullopt},
      {"nothing: libcurl's own", {{"/etc/hosts"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = Lay(c.layout);
    std::optional<Trust> expected = c.expected;
    if (expected) {
      if (!expected->file.empty()) expected->file = root + expected->file;
      if (!expected->dir.empty()) expected->dir = root + expected->dir;
    }
    EXPECT_EQ(ChooseTrust(nullptr, nullptr, root), expected);
  }
}

TEST_F(TrustTest, SettingsAreTheWholeTrust) {
  const std::string root =
      Lay({{"/etc/ssl/certs/1a2b3c4d.0", "/etc/ssl/cert.pem"}});
  const Trust system{"", root + "/etc/ssl/certs"};
  struct Case {
    const char* name;
    const char* cert_file;
    const char* cert_dir;
    Trust expected;
  } cases[] = {
      {"SSL_CERT_FILE alone", "/ca.pem", nullptr, {"/ca.pem", ""}},
      {"SSL_CERT_DIR alone", nullptr, "/certs", {"", "/certs"}},
      {"both", "/ca.pem", "/certs", {"/ca.pem", "/certs"}},
      {"empty settings count as unset", "", "", system},
      {"empty file, set directory", "", "/certs", {"", "/certs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseTrust(c.cert_file, c.cert_dir, root), c.expected);
  }
}

}  // namespace
}  // namespace System::Net
