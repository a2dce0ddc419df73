// What a fetch asks of the library that carries its attempts (libcurl, in
// platform/curl/), and what it hears back, in the platform's own terms: an
// attempt is begun with a request, its head lines and body pieces go to a
// listener as they arrive, and its end comes back as a report of facts.
// The transport decides nothing: what a head, a piece or an end means is
// judged above it (fetch_session, attempt_end).
#ifndef URLCAT_PLATFORM_FETCH_TRANSPORT_H_
#define URLCAT_PLATFORM_FETCH_TRANSPORT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/facts/failure_facts.h"
#include "platform/trust/trust.h"

namespace System::Net {

/// One attempt's request: a GET for HTTP, a passive binary RETR for FTP.
struct AttemptRequest {
  /// Absolute, with the host in its ASCII form and no credentials.
  std::string url;
  bool http = true;
  /// Sent (to answer Basic or Digest, or to log in) only when `send_user`.
  bool send_user = false;
  std::string user;
  std::string password;
  /// The proxy to go through, taken as it is; empty for none.
  std::string proxy;
  std::string user_agent;  ///< none when empty
  std::string accept_encoding;
  /// HTTP: "bytes=OFFSET-" is asked for under `if_range` when set; FTP:
  /// REST from it.
  std::optional<uint64_t> range_from;
  std::string if_range;
  /// The longest wait for a connection (and TLS) to be made.
  std::chrono::milliseconds connect_timeout{0};
  /// Where trust lives; the library's default where none.
  std::optional<Trust> trust;
  /// The host a TLS certificate must name (ASCII, an address without
  /// brackets).
  std::string tls_host;
};

/// What the library knows of the attempt, now or at its end.
struct AttemptInfo {
  /// The body's length as announced (Content-Length, FTP SIZE), -1 when
  /// not.
  int64_t content_length = -1;
  /// FTP: the file's modification time (MDTM), -1 when not known.
  int64_t file_time = -1;
  /// Body bytes this attempt received.
  int64_t downloaded = -1;
  /// Whether a connection was made.
  bool connected = false;
};

/// What the listener does with a piece of body.
enum class Intake {
  kTaken,  ///< taken whole
  kPause,  ///< not taken: offer it again after Transport::Resume
  kStop,   ///< not taken, and the attempt is to end
};

/// Hears what arrives on an attempt. It may throw; the transport then ends
/// the attempt and rethrows once the library has returned.
class AttemptListener {
 public:
  /// A header line (HTTP) or reply line (FTP), without its line end.
  /// kStop ends the attempt (a redirect to follow, whose body is not
  /// wanted); kPause is not an answer here.
  virtual Intake OnHeadLine(std::string_view line) = 0;
  /// A piece of body as sent, its content codings not undone, and what
  /// the library knows of the attempt by then.
  virtual Intake OnBody(std::string_view piece, const AttemptInfo& info) = 0;
  /// Called as the attempt waits or works, with what the library knows of
  /// it; false ends it (a time limit ran out).
  virtual bool OnTick(const AttemptInfo& info) = 0;
  /// How long from now until the soonest time limit runs out: the longest
  /// the transport may wait before it calls OnTick again.
  virtual std::chrono::milliseconds UntilDeadline() const = 0;

 protected:
  ~AttemptListener() = default;
};

/// How an attempt ended, as the library reported it, in kinds that do not
/// depend on the library's version.
enum class Outcome {
  kOk,
  kStopped,  ///< the listener ended it (kStop, a false OnTick)
  kResolveHost,
  kResolveProxy,
  kConnect,
  kTimedOut,  ///< the library's own connection time limit
  kCertificate,
  kTrustUnreadable,  ///< the trusted authorities could not be loaded
  kTlsHandshake,
  kPartialBody,  ///< shorter than its announced length
  kGotNothing,
  kHttp2Stream,  ///< an HTTP/2 stream reset before its end
  kHttp2,        ///< the HTTP/2 connection broke (GOAWAY, framing)
  kUnsupportedProtocol,
  kRecvError,
  kSendError,
  kWeirdReply,
  kTooLarge,  ///< a header over the library's limit, or its memory ran out
  kOther,
};

/// The end of an attempt.
struct AttemptReport {
  Outcome outcome = Outcome::kOk;
  AttemptInfo info;
  /// The library's own words for a failure, for what has none of ours.
  std::string error_text;
  int os_error = 0;
  /// What the check of the server's certificate found, where it failed,
  /// and the TLS library's number for it.
  CertificateProblem certificate = CertificateProblem::kWrongHost;
  long certificate_code = 0;
  /// A proxy's answer to the tunnel (CONNECT), 0 where there was none.
  long connect_status = 0;
  /// Whether the TLS peer ended with a close_notify alert.
  bool close_notify = false;
  /// The peer's certificate named the host only in its subject's CN.
  bool subject_only = false;
};

/// Carries attempts, one at a time.
class Transport {
 public:
  virtual ~Transport() = default;

  /// Begins an attempt; what arrives goes to `listener`, which must
  /// outlive it.
  virtual void Begin(const AttemptRequest& request,
                     AttemptListener& listener) = 0;

  /// Lets the attempt work until it ends (its report) or `enough` holds
  /// (none). Rethrows what the listener threw.
  virtual std::optional<AttemptReport> Run(
      const std::function<bool()>& enough) = 0;

  /// Goes on with an attempt whose listener answered kPause; the piece it
  /// kept may be offered again within this call.
  virtual void Resume() = 0;

  /// Ends the attempt under way, if any, and lets its connection go.
  virtual void Abandon() = 0;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_TRANSPORT_H_
