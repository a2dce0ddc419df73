#include "platform/trust/trust.h"

#include <cctype>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/io/directory.h"
#include "platform/io/read_only_file.h"

namespace System::Net {
namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// 0, or why `path` does not open for reading (EISDIR for a directory).
int OpenError(const std::string& path) {
  IO::ReadOnlyFile file;
  return file.Open(path);
}

// The first part of a trust directory that cannot be read: the directory,
// or a certificate named by hash (which OpenSSL opens only when a peer's
// issuer has that hash).
std::optional<TrustProblem> UnreadableInDir(const std::string& dir) {
  std::vector<std::string> names;
  if (const int error = IO::ListDirectory(dir, names)) {
    return TrustProblem{TrustProblem::Kind::kUnreadable, dir, error};
  }
  for (const std::string& name : names) {
    if (!IsHashName(name)) continue;
    const std::string path = dir + "/" + name;
    // A link to nothing is passed over, as OpenSSL passes over it.
    if (const int error = OpenError(path); error != 0 && error != ENOENT) {
      return TrustProblem{TrustProblem::Kind::kUnreadable, path, error};
    }
  }
  return std::nullopt;
}

// Whether the file at `path`, read, holds a PEM certificate.
bool HoldsCertificate(const std::string& path) {
  std::string text;
  return IO::ReadWholeFile(path, text) == 0 &&
         text.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

// What is wrong with what SSL_CERT_FILE and SSL_CERT_DIR name, in the
// words of the settings.
std::optional<TrustProblem> DiagnoseSettings(const Trust& chosen) {
  using Kind = TrustProblem::Kind;
  if (!chosen.file.empty()) {
    const std::string& path = chosen.file;
    if (const int error = OpenError(path)) {
      return TrustProblem{Kind::kFileUnreadable, path, error};
    }
    if (!HoldsCertificate(path)) return TrustProblem{Kind::kFileEmpty, path, 0};
  }
  if (!chosen.dir.empty()) {
    std::vector<std::string> names;
    if (const int error = IO::ListDirectory(chosen.dir, names)) {
      return TrustProblem{Kind::kDirUnreadable, chosen.dir, error};
    }
  }
  return std::nullopt;
}

}  // namespace

bool IsHashName(std::string_view name) {
  // "1a2b3c4d.0": eight lower-case hex digits, a dot, a decimal number.
  if (name.size() < 10 || name[8] != '.') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool ok = i < 8 ? std::isdigit(c) || (c >= 'a' && c <= 'f')
                          : i == 8 || std::isdigit(c);
    if (!ok) return false;
  }
  return true;
}

bool HasHashedCertificates(const std::string& dir) {
  return IO::DirectoryHas(dir, IsHashName);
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
