// Which authorities a TLS peer is verified against.
#ifndef URLCAT_PLATFORM_NET_TRUST_H_
#define URLCAT_PLATFORM_NET_TRUST_H_

#include <optional>
#include <string>

namespace System::Net {

/// Where the trusted authorities are: a bundle file, a directory of
/// certificates named by subject hash (OpenSSL's c_rehash layout), or both.
/// An empty one is not used.
struct Trust {
  std::string file;
  std::string dir;
  bool operator==(const Trust&) const = default;
};

/// The system's hashed directory, kept by update-ca-certificates.
inline constexpr const char* kSystemCertificateDir = "/etc/ssl/certs";

/// Chooses the trust for a request. SSL_CERT_FILE and SSL_CERT_DIR, when
/// set and not empty (`cert_file`, `cert_dir`), are the whole trust.
/// Without them, the system's directory `system_dir` alone, when it holds
/// hashed links: OpenSSL then reads only the issuer it needs, instead of
/// parsing the whole bundle on every run. Returns nothing when neither
/// applies: libcurl's default bundle is used.
std::optional<Trust> ChooseTrust(const char* cert_file, const char* cert_dir,
                                 const std::string& system_dir);

/// Whether `dir` holds at least one certificate link named by subject
/// hash ("1a2b3c4d.0").
bool HasHashedCertificates(const std::string& dir);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_TRUST_H_
