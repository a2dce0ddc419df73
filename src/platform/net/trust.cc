#include "platform/net/trust.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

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

// 0, or why `path` does not open for reading.
int OpenError(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return errno;
  std::fclose(file);
  return 0;
}

// The first part of a trust directory that cannot be read: the directory,
// or a certificate named by hash (which OpenSSL opens only when a peer's
// issuer has that hash).
std::optional<TrustProblem> UnreadableInDir(const std::string& dir) {
  std::unique_ptr<DIR, DirCloser> listing(opendir(dir.c_str()));
  if (!listing)
    return TrustProblem{TrustProblem::Kind::kUnreadable, dir, errno};
  while (const dirent* entry = readdir(listing.get())) {
    if (!IsHashName(entry->d_name)) continue;
    const std::string path = dir + "/" + entry->d_name;
    // A link to nothing is passed over, as OpenSSL passes over it.
    if (const int error = OpenError(path); error != 0 && error != ENOENT) {
      return TrustProblem{TrustProblem::Kind::kUnreadable, path, error};
    }
  }
  return std::nullopt;
}

// What is wrong with what SSL_CERT_FILE and SSL_CERT_DIR name, in the
// words of the settings.
std::optional<TrustProblem> DiagnoseSettings(const Trust& chosen) {
  using Kind = TrustProblem::Kind;
  if (!chosen.file.empty()) {
    const std::string& path = chosen.file;
    struct stat facts;
    if (stat(path.c_str(), &facts) != 0) {
      return TrustProblem{Kind::kFileUnreadable, path, errno};
    }
    if (S_ISDIR(facts.st_mode)) {
      return TrustProblem{Kind::kFileUnreadable, path, EISDIR};
    }
    if (const int error = OpenError(path)) {
      return TrustProblem{Kind::kFileUnreadable, path, error};
    }
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (text.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
      return TrustProblem{Kind::kFileEmpty, path, 0};
    }
  }
  if (!chosen.dir.empty()) {
    const std::string& path = chosen.dir;
    struct stat facts;
    if (stat(path.c_str(), &facts) != 0) {
      return TrustProblem{Kind::kDirUnreadable, path, errno};
    }
    if (!S_ISDIR(facts.st_mode)) {
      return TrustProblem{Kind::kDirUnreadable, path, ENOTDIR};
    }
  }
  return std::nullopt;
}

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
                                 std::string_view root) {
  if (IsSet(cert_file) || IsSet(cert_dir)) {
    return Trust{IsSet(cert_file) ? cert_file : "",
                 IsSet(cert_dir) ? cert_dir : ""};
  }
  return SystemTrust(root);
}

std::optional<TrustProblem> DiagnoseTrust(const std::optional<Trust>& chosen,
                                          bool from_environment) {
  using Kind = TrustProblem::Kind;
  if (!chosen) return TrustProblem{Kind::kNoneFound, "", 0};
  if (from_environment) {
    if (auto problem = DiagnoseSettings(*chosen)) return problem;
  }
  if (!chosen->file.empty()) {
    if (const int error = OpenError(chosen->file)) {
      return TrustProblem{Kind::kUnreadable, chosen->file, error};
    }
  }
  if (!chosen->dir.empty()) return UnreadableInDir(chosen->dir);
  return std::nullopt;
}

}  // namespace System::Net
