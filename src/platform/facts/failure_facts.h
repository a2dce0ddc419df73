// What went wrong, as facts: a failed transfer, an address the factory
// rejects. The parts that find a failure (fetch, address) say what it is
// here; failure/message.h words it.
#ifndef URLCAT_PLATFORM_FACTS_FAILURE_FACTS_H_
#define URLCAT_PLATFORM_FACTS_FAILURE_FACTS_H_

#include <cstdint>
#include <string>

namespace System::Net {

/// What is wrong with a server's certificate, as the TLS library's check
/// of it found.
enum class CertificateProblem {
  kWrongHost,  ///< it is for another host name (or address)
  kExpired,
  kNotYetValid,
  kUnreadableDates,
  kSelfSigned,              ///< the certificate itself, not by an authority
  kUntrusted,               ///< not from a trusted authority
  kAuthorityNotForServers,  ///< from an authority not trusted for servers
  kRevoked,
  kBadSignature,
  kUnknownAlgorithm,  ///< signed with one that cannot be checked
  kTooWeak,           ///< a key or an algorithm too weak
  kChainTooLong,
  kChainLoop,
  kSignerMayNotSign,  ///< signed by a certificate that may not sign
  kNotForServers,     ///< not for TLS servers
  kProxyCertificate,
  kBeyondItsAuthority,  ///< names what its authority may not vouch for
  kMalformed,           ///< not made as certificates must be
  kUnchecked,           ///< the check could not be taken to its end
  kUnnamed,             ///< a result with no words: `certificate_code`
};

/// How messages call a client that names no product of its own.
inline constexpr char kUnnamedClient[] = "this program";

/// What is known of a failed transfer.
struct FailureFacts {
  enum class Kind {
    kResolve,            // the host name could not be resolved
    kConnect,            // no connection: `os_error` says why
    kProxyStatus,        // the proxy answered the tunnel with `status`
    kCertificate,        // `certificate` says what is wrong with it
    kTlsHandshake,       // TLS failed for another reason
    kTlsCut,             // a close-delimited https body without close_notify
    kShortBody,          // `received` of `expected` bytes
    kBadChunk,           // the chunked coding is broken
    kBadCoding,          // the content `coding` cannot be decoded
    kUnknownCoding,      // the content `coding` is not one urlcat knows
    kBadLength,          // the head's Content-Length is not valid
    kHeaderTooLarge,     // a header over libcurl's limit
    kReset,              // the connection was reset during the body
    kStreamReset,        // the server reset the body's HTTP/2 stream
    kHttp2Broken,        // the HTTP/2 connection broke off (GOAWAY, framing)
    kNotHttp,            // the answer is not an HTTP response
    kNoAnswer,           // the connection closed before any answer
    kNoResponse,         // no response within `detail` (such as "100 s")
    kReadTimeout,        // no body data for `detail` (such as "300 s")
    kFtpReply,           // an FTP server's refusal: `detail`, its reply line
    kResumeRefused,      // the request for the rest of a body was answered
                         // with `status` (and `detail`, a 206's range) after
                         // `received` bytes
    kStatus,             // the server answered with error `status`
    kBadRedirect,        // a redirect (`status`) to an address not valid
    kTooManyRedirects,   // more than `received` redirects
    kRedirectScheme,     // a redirect to `detail`, neither http nor https
    kRedirectDowngrade,  // a redirect from https to `detail`, over http
    kNoTrust,            // no trust store in any of the system's places
    kTrustFile,  // SSL_CERT_FILE, `detail`, cannot be read (`os_error`) or,
                 // with os_error 0, holds no certificate
    kTrustDir,   // SSL_CERT_DIR, `detail`, is no directory: `os_error`
    kTrustUnreadable,  // the trust's file or directory `detail` cannot be
                       // read: `os_error`
    kFileOpen,         // the file `detail` could not be opened: `os_error`
    kFileRead,         // the file `detail` could not be read: `os_error`
    kOther,            // none of these: `detail` says what
  };
  Kind kind = Kind::kOther;
  bool proxy = false;  // `host` and `port` are the proxy's, not the server's
  std::string host;    // as the user wrote it
  std::string port;
  int os_error = 0;
  CertificateProblem certificate = CertificateProblem::kWrongHost;
  /// kUnnamed: the TLS library's own number for the result.
  long certificate_code = 0;
  /// kCertificate: the certificate names the host only in its subject.
  bool subject_only = false;
  std::string coding;
  int64_t received = -1;  // body bytes; -1 when unknown
  int64_t expected = -1;
  long status = 0;
  std::string reason;  // as received; empty for the standard phrase
  std::string detail;  // libcurl's or OpenSSL's text, for what has no words
  /// The connection failed while data was on its way (a reset, a read or
  /// send that failed, an HTTP/2 stream broken off): a failure that another
  /// attempt may not meet.
  bool in_transit = false;
  /// Who made the request, where a message says what it accepts: the
  /// product that its User-Agent names (ClientName).
  std::string client = kUnnamedClient;
  /// How many attempts the body took; past one, the message says so, with
  /// `received` and `expected` the whole body's.
  int attempts = 1;
};

/// Why the request factory rejects an address.
enum class AddressProblem {
  kEmpty,
  kOption,         ///< it begins with "-": not an address at all
  kNoScheme,       ///< a host name, and perhaps a port and path, alone
  kRelative,       ///< neither an absolute URL nor an absolute path
  kScheme,         ///< a scheme that is not served (`scheme`)
  kFileHost,       ///< a file address that names a host other than localhost
  kHost,           ///< a host name that is not valid
  kHostCharacter,  ///< a character that no host may hold
  kIpv4,           ///< a host read as an IPv4 address that is not one
  kIpv6,           ///< an IPv6 address that is not valid
  kIpv6Zone,       ///< an IPv6 address with a zone ("%eth0")
  kPort,           ///< a port that is not a number from 0 to 65535
  kNoHost,         ///< no host where one is needed
  kFileSegment,    ///< a file path segment that would name other folders
  kMalformed,      ///< anything else
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FACTS_FAILURE_FACTS_H_
