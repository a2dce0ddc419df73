#include "platform/net/failure_facts.h"

#include <openssl/x509.h>

#include <cerrno>

namespace System::Net {

void NameProxy(const std::optional<ProxyEndpoint>& proxy, FailureFacts& facts) {
  if (!proxy) return;
  facts.proxy = true;
  facts.host = proxy->host;
  facts.port = proxy->port;
}

void CountBody(const TransferSight& sight, FailureFacts& facts) {
  if (!sight.body_taken) return;
  // Of the whole body, whichever attempt this is.
  facts.received = *sight.body_taken;
  facts.expected = sight.body_length;
}

bool DelimitedByClose(const ResponseHead& head) {
  return !head.framed && head.status >= 200 && head.status != 204 &&
         head.status != 304;
}

bool CutByTlsEnd(const ResponseHead& head, bool https, bool close_notify) {
  return https && DelimitedByClose(head) && !close_notify;
}

FailureFacts ClassifyFailure(const TransferReport& report,
                             const TransferSight& sight) {
  using Kind = FailureFacts::Kind;
  FailureFacts facts;
  facts.host = sight.host;
  facts.port = sight.port;
  facts.detail = report.error_text;
  facts.os_error = report.os_error;
  facts.received = report.downloaded;
  facts.expected = report.content_length;
  CountBody(sight, facts);

  if (sight.proxy && report.connect_status >= 300) {
    // The proxy refused the tunnel (CONNECT); its answer came through the
    // header callback like any other.
    facts.kind = Kind::kProxyStatus;
    facts.status = report.connect_status;
    facts.reason = sight.head.status == report.connect_status
                       ? sight.head.reason
                       : std::string();
    return facts;
  }
  const CURLcode result = report.result;
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      NameProxy(sight.proxy, facts);
      facts.kind = Kind::kResolve;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
      facts.kind = Kind::kResolve;
      break;
    case CURLE_COULDNT_CONNECT:
      // Through a proxy, libcurl connects to the proxy alone.
      NameProxy(sight.proxy, facts);
      facts.kind = Kind::kConnect;
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      facts.kind = Kind::kCertificate;
      facts.certificate_error = report.verify_result;
      facts.detail = X509_verify_cert_error_string(report.verify_result);
      break;
    case CURLE_SSL_CONNECT_ERROR:
      facts.kind = Kind::kTlsHandshake;
      break;
    case CURLE_PARTIAL_FILE:
      facts.kind = Kind::kShortBody;
      facts.in_transit = true;
      break;
    case CURLE_GOT_NOTHING:
      facts.kind = Kind::kNoAnswer;
      facts.in_transit = true;
      break;
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      // A stream reset, a GOAWAY: the connection's framing broke off.
      facts.in_transit = true;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:  // HTTP/0.9, which is refused
      if (sight.http) facts.kind = Kind::kNotHttp;
      break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
      facts.in_transit = result != CURLE_WEIRD_SERVER_REPLY;
      if (report.os_error == ECONNRESET) {
        facts.kind = Kind::kReset;
        facts.in_transit = true;
      } else if (result == CURLE_RECV_ERROR && sight.started && sight.http &&
                 CutByTlsEnd(sight.head, sight.https, sight.close_notify)) {
        // A TLS connection that just ended: libcurl, depending on its
        // version and OpenSSL's, reports it as a failed read.
        facts.kind = Kind::kTlsCut;
      } else if (sight.http && sight.head.chunked && sight.started) {
        // libcurl's chunk parser met what is not chunked coding: the
        // server's fault, not the connection's.
        facts.kind = Kind::kBadChunk;
        facts.in_transit = false;
      } else if (sight.http && result == CURLE_WEIRD_SERVER_REPLY) {
        facts.kind = Kind::kNotHttp;
      }
      break;
    default:
      // A header line over libcurl's limit: CURLE_TOO_LARGE since 8.6,
      // CURLE_OUT_OF_MEMORY before. Real memory exhaustion reads the same
      // while headers arrive; it cannot be told apart.
      if (sight.http && !sight.started &&
          (result == CURLE_OUT_OF_MEMORY || static_cast<int>(result) == 100)) {
        facts.kind = Kind::kHeaderTooLarge;
      }
      break;
  }
  return facts;
}

}  // namespace System::Net
