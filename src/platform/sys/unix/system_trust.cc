#include <sys/stat.h>

#include <utility>

#include "platform/trust/trust.h"

namespace System::Net {
namespace {

// A regular file (or a link to one) that is not empty.
bool IsBundle(const std::string& path) {
  struct stat facts;
  return stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
         facts.st_size > 0;
}

}  // namespace

bool OpenSslLooksUpDirectories() { return true; }

std::optional<Trust> SystemTrust(std::string_view root) {
  for (const char* place : kSystemTrustDirs) {
    std::string dir = std::string(root) + place;
    if (HasHashedCertificates(dir)) return Trust{"", std::move(dir)};
  }
  for (const char* place : kSystemTrustFiles) {
    std::string file = std::string(root) + place;
    if (IsBundle(file)) return Trust{std::move(file), ""};
  }
  return std::nullopt;
}

}  // namespace System::Net
