// Which authorities a TLS peer is verified against.
#ifndef URLCAT_PLATFORM_TRUST_TRUST_H_
#define URLCAT_PLATFORM_TRUST_TRUST_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace System::Net {

/// Where the trusted authorities are: a bundle file, a directory of
/// certificates named by subject hash (OpenSSL's c_rehash layout), or both.
/// An empty one is not used.
struct Trust {
  std::string file;
  std::string dir;
  /// The operating system's own store (Windows'), which libcurl loads
  /// into OpenSSL (CURLSSLOPT_NATIVE_CA).
  bool system_store = false;
  bool operator==(const Trust&) const = default;
};

/// Where the common Linux distributions keep the system's trust, in the order
/// they are tried: hashed directories first (OpenSSL then reads only the
/// issuer it needs, instead of parsing a whole bundle on every run), then
/// bundles, in the order Go's crypto/x509 tries them on Linux.
inline constexpr std::array<const char*, 2> kSystemTrustDirs = {
    "/etc/ssl/certs",      // Debian, Ubuntu, Alpine, Arch, openSUSE
    "/etc/pki/tls/certs",  // Fedora, RHEL (when rehashed)
};
inline constexpr std::array<const char*, 6> kSystemTrustFiles = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL 6
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // RHEL 7 and on
    "/etc/ssl/cert.pem",                                  // Alpine, Arch
};

/// Chooses the trust for a request. SSL_CERT_FILE and SSL_CERT_DIR, when
/// set and not empty (`cert_file`, `cert_dir`), are the whole trust.
/// Without them, SystemTrust(root): on Linux the first of
/// kSystemTrustDirs that holds hashed links, alone; else the first of
/// kSystemTrustFiles that is a file with something in it, each looked for
/// under `root` ("" for the system's own); on Windows its store. Returns
/// nothing when none is there: a peer cannot be verified.
std::optional<Trust> ChooseTrust(const char* cert_file, const char* cert_dir,
                                 std::string_view root = "");

/// The system's trust, for ChooseTrust (see there).
std::optional<Trust> SystemTrust(std::string_view root);

/// Whether `name` is a certificate's name by subject hash: "1a2b3c4d.0".
bool IsHashName(std::string_view name);

/// Whether `dir` holds at least one certificate link named by subject
/// hash ("1a2b3c4d.0").
bool HasHashedCertificates(const std::string& dir);

/// Whether OpenSSL may be given a trust directory by its path, to look
/// certificates up there as it needs them. Not on Windows: OpenSSL looks
/// in it through the C library's narrow calls, which cannot name every
/// folder, so the directory's certificates are loaded by urlcat instead.
bool OpenSslLooksUpDirectories();

/// What is wrong with the trust a request used, once a peer could not be
/// verified or the trust could not be loaded.
struct TrustProblem {
  enum class Kind {
    kNoneFound,       ///< no store in any of the system's places
    kFileUnreadable,  ///< SSL_CERT_FILE cannot be read: `os_error`
    kFileEmpty,       ///< SSL_CERT_FILE holds no certificate
    kDirUnreadable,   ///< SSL_CERT_DIR is not a directory: `os_error`
    kUnreadable,      ///< a file or directory of it, `path`, cannot be read
                      ///< here (the room, its owner): `os_error`
  };
  Kind kind;
  std::string path;
  int os_error = 0;
  bool operator==(const TrustProblem&) const = default;
};

/// Looks at the trust that ChooseTrust chose (`chosen`; `from_environment`
/// when SSL_CERT_FILE or SSL_CERT_DIR named it) for a reason it cannot
/// work: none when it looks usable. Whichever named it, the bundle, the
/// directory and each certificate named by hash in it must open for
/// reading where the process stands (in its room, once confined): the
/// first that does not is the problem.
std::optional<TrustProblem> DiagnoseTrust(const std::optional<Trust>& chosen,
                                          bool from_environment);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_TRUST_TRUST_H_
