#include "platform/fetch/classify_failure.h"

#include <cerrno>

namespace System::Net {

void NameProxy(const std::optional<ProxyEndpoint>& proxy, FailureFacts& facts) {
  if (!proxy) return;
  facts.proxy = true;
  facts.host = proxy->host;
  facts.port = proxy->port;
}

void CountBody(const AttemptRecord& seen, FailureFacts& facts) {
  if (!seen.body_taken) return;
  // Of the whole body, whichever attempt this is.
  facts.received = *seen.body_taken;
  facts.expected = seen.body_length;
}

namespace {

std::string Seconds(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace

FailureFacts NoResponseFacts(const AttemptRecord& seen, bool connected) {
  FailureFacts facts;
  facts.host = seen.host;
  facts.port = seen.port;
  if (!connected) {
    NameProxy(seen.proxy, facts);
    facts.kind = FailureFacts::Kind::kConnect;
    facts.os_error = ETIMEDOUT;
  } else {
    facts.kind = FailureFacts::Kind::kNoResponse;
    facts.detail = Seconds(seen.timeout);
  }
  return facts;
}

FailureFacts StallFacts(const AttemptRecord& seen,
                        std::chrono::milliseconds limit) {
  FailureFacts facts;
  facts.kind = FailureFacts::Kind::kReadTimeout;
  facts.host = seen.host;
  facts.detail = Seconds(limit);
  return facts;
}

FailureFacts WhereFacts(const AttemptReport& report,
                        const AttemptRecord& seen) {
  FailureFacts facts;
  facts.host = seen.host;
  facts.port = seen.port;
  facts.received = report.info.downloaded;
  facts.expected = report.info.content_length;
  CountBody(seen, facts);
  return facts;
}

FailureFacts TrustFailure(const TrustProblem& problem) {
  using Kind = FailureFacts::Kind;
  FailureFacts facts;
  facts.detail = problem.path;
  facts.os_error = problem.os_error;
  switch (problem.kind) {
    case TrustProblem::Kind::kNoneFound:
      facts.kind = Kind::kNoTrust;
      break;
    case TrustProblem::Kind::kFileUnreadable:
    case TrustProblem::Kind::kFileEmpty:
      facts.kind = Kind::kTrustFile;
      break;
    case TrustProblem::Kind::kDirUnreadable:
      facts.kind = Kind::kTrustDir;
      break;
    case TrustProblem::Kind::kUnreadable:
      facts.kind = Kind::kTrustUnreadable;
      break;
  }
  return facts;
}

FailureFacts ClassifyFailure(const AttemptReport& report,
                             const AttemptRecord& seen) {
  using Kind = FailureFacts::Kind;
  if (report.outcome == Outcome::kTimedOut) {
    // The library's connection time limit is the one the attempt keeps
    // too; whichever runs out first, the words are the same.
    FailureFacts facts = NoResponseFacts(seen, report.info.connected);
    CountBody(seen, facts);
    return facts;
  }
  FailureFacts facts = WhereFacts(report, seen);
  facts.detail = report.error_text;
  facts.os_error = report.os_error;

  if (seen.proxy && report.connect_status >= 300) {
    // The proxy refused the tunnel (CONNECT); its answer came through the
    // header callback like any other.
    facts.kind = Kind::kProxyStatus;
    facts.status = report.connect_status;
    facts.reason = seen.head.status == report.connect_status ? seen.head.reason
                                                             : std::string();
    return facts;
  }
  switch (report.outcome) {
    case Outcome::kResolveProxy:
      NameProxy(seen.proxy, facts);
      facts.kind = Kind::kResolve;
      break;
    case Outcome::kResolveHost:
      facts.kind = Kind::kResolve;
      break;
    case Outcome::kConnect:
      // Through a proxy, the connection is to the proxy alone.
      NameProxy(seen.proxy, facts);
      facts.kind = Kind::kConnect;
      break;
    case Outcome::kCertificate:
      facts.kind = Kind::kCertificate;
      facts.certificate = report.certificate;
      facts.certificate_code = report.certificate_code;
      facts.subject_only = report.subject_only;
      break;
    case Outcome::kTlsHandshake:
      facts.kind = Kind::kTlsHandshake;
      break;
    case Outcome::kPartialBody:
      facts.kind = Kind::kShortBody;
      facts.in_transit = true;
      break;
    case Outcome::kGotNothing:
      facts.kind = Kind::kNoAnswer;
      facts.in_transit = true;
      break;
    case Outcome::kHttp2Stream:
      // The server ended the stream (RST_STREAM) before its end, or never
      // sent a whole head on it.
      facts.kind = seen.started ? Kind::kStreamReset : Kind::kNoAnswer;
      facts.in_transit = true;
      break;
    case Outcome::kHttp2:
      // A GOAWAY, or framing that broke off.
      facts.kind = Kind::kHttp2Broken;
      facts.in_transit = true;
      break;
    case Outcome::kUnsupportedProtocol:  // HTTP/0.9, which is refused
      if (seen.http) facts.kind = Kind::kNotHttp;
      break;
    case Outcome::kRecvError:
    case Outcome::kSendError:
    case Outcome::kWeirdReply: {
      const bool weird = report.outcome == Outcome::kWeirdReply;
      facts.in_transit = !weird;
      if (report.os_error == ECONNRESET) {
        facts.kind = Kind::kReset;
        facts.in_transit = true;
      } else if (report.outcome == Outcome::kRecvError && seen.started &&
                 seen.http &&
                 CutByTlsEnd(seen.head, seen.https, seen.close_notify)) {
        // A TLS connection that just ended: libcurl, depending on its
        // version and OpenSSL's, reports it as a failed read.
        facts.kind = Kind::kTlsCut;
      } else if (seen.http && seen.head.chunked && seen.started) {
        // libcurl's chunk parser met what is not chunked coding: the
        // server's fault, not the connection's.
        facts.kind = Kind::kBadChunk;
        facts.in_transit = false;
      } else if (seen.http && weird) {
        facts.kind = Kind::kNotHttp;
      }
      break;
    }
    case Outcome::kTooLarge:
      // A header line over libcurl's limit (before 8.6, libcurl reported
      // it as running out of memory, which reads the same while headers
      // arrive: the two cannot be told apart).
      if (seen.http && !seen.started) facts.kind = Kind::kHeaderTooLarge;
      break;
    default:
      break;
  }
  return facts;
}

}  // namespace System::Net
