#include "platform/net/trust.h"

#include <dirent.h>

#include <cctype>
#include <cstring>
#include <memory>

namespace System::Net {
namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// "1a2b3c4d.0": eight lower-case hex digits, a dot, a decimal number.
bool IsHashName(const char* name) {
  for (int i = 0; i < 8; ++i) {
    const char c = name[i];
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) {
      return false;
    }
  }
  if (name[8] != '.' || name[9] == '\0') return false;
  for (const char* p = name + 9; *p != '\0'; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

struct DirCloser {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};

}  // namespace

bool HasHashedCertificates(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
  if (!listing) return false;
  while (const dirent* entry = readdir(listing.get())) {
    if (IsHashName(entry->d_name)) return true;
  }
  return false;
}

std::optional<Trust> ChooseTrust(const char* cert_file, const char* cert_dir,
                                 const std::string& system_dir) {
  if (IsSet(cert_file) || IsSet(cert_dir)) {
    return Trust{IsSet(cert_file) ? cert_file : "",
                 IsSet(cert_dir) ? cert_dir : ""};
  }
  if (HasHashedCertificates(system_dir)) return Trust{"", system_dir};
  return std::nullopt;
}

}  // namespace System::Net
