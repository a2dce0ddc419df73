#include "platform/net/failure_facts.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

namespace System::Net {
namespace {

using Kind = FailureFacts::Kind;

TransferSight Sight(bool started = false) {
  TransferSight sight;
  sight.host = "example.org";
  sight.port = "443";
  sight.started = started;
  sight.head.status = started ? 200 : 0;
  sight.head.framed = true;
  return sight;
}

TEST(ClassifyFailureTest, EachCodeAndCircumstance) {
  TransferSight proxied = Sight();
  proxied.proxy = ProxyEndpoint{"proxy.example", "3128"};
  TransferSight chunked = Sight(true);
  chunked.head.chunked = true;
  TransferSight tls_by_close = Sight(true);
  tls_by_close.https = true;
  tls_by_close.head.framed = false;
  TransferSight tls_closed = tls_by_close;
  tls_closed.close_notify = true;
  TransferSight refused_tunnel = proxied;
  refused_tunnel.head.status = 403;
  refused_tunnel.head.reason = "Access violation";

  struct Case {
    const char* name;
    CURLcode result;
    int os_error;
    long connect_status;
    TransferSight sight;
    Kind kind;
    bool in_transit;
    const char* host;  // the one the message names
  } cases[] = {
      {"host not found", CURLE_COULDNT_RESOLVE_HOST, 0, 0, Sight(),
       Kind::kResolve, false, "example.org"},
      {"proxy not found", CURLE_COULDNT_RESOLVE_PROXY, 0, 0, proxied,
       Kind::kResolve, false, "proxy.example"},
      {"no connection, through a proxy", CURLE_COULDNT_CONNECT, ECONNREFUSED, 0,
       proxied, Kind::kConnect, false, "proxy.example"},
      {"the proxy refused the tunnel", CURLE_RECV_ERROR, 0, 403, refused_tunnel,
       Kind::kProxyStatus, false, "example.org"},
      {"certificate", CURLE_PEER_FAILED_VERIFICATION, 0, 0, Sight(),
       Kind::kCertificate, false, "example.org"},
      {"handshake", CURLE_SSL_CONNECT_ERROR, 0, 0, Sight(), Kind::kTlsHandshake,
       false, "example.org"},
      {"short body", CURLE_PARTIAL_FILE, 0, 0, Sight(true), Kind::kShortBody,
       true, "example.org"},
      {"reset", CURLE_RECV_ERROR, ECONNRESET, 0, Sight(true), Kind::kReset,
       true, "example.org"},
      {"TLS ended without close_notify", CURLE_RECV_ERROR, 0, 0, tls_by_close,
       Kind::kTlsCut, true, "example.org"},
      {"TLS ended with close_notify, then a failed read", CURLE_RECV_ERROR, 0,
       0, tls_closed, Kind::kOther, true, "example.org"},
      {"broken chunking", CURLE_RECV_ERROR, 0, 0, chunked, Kind::kBadChunk,
       false, "example.org"},
      {"not HTTP", CURLE_WEIRD_SERVER_REPLY, 0, 0, Sight(), Kind::kNotHttp,
       false, "example.org"},
      {"HTTP/0.9", CURLE_UNSUPPORTED_PROTOCOL, 0, 0, Sight(), Kind::kNotHttp,
       false, "example.org"},
      {"no answer", CURLE_GOT_NOTHING, 0, 0, Sight(), Kind::kNoAnswer, true,
       "example.org"},
      {"HTTP/2 stream reset", CURLE_HTTP2_STREAM, 0, 0, Sight(true),
       Kind::kOther, true, "example.org"},
      {"header too large (libcurl 8.6 and later)", static_cast<CURLcode>(100),
       0, 0, Sight(), Kind::kHeaderTooLarge, false, "example.org"},
      {"header too large (before)", CURLE_OUT_OF_MEMORY, 0, 0, Sight(),
       Kind::kHeaderTooLarge, false, "example.org"},
      {"out of memory in the body", CURLE_OUT_OF_MEMORY, 0, 0, Sight(true),
       Kind::kOther, false, "example.org"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferReport report;
    report.result = c.result;
    report.os_error = c.os_error;
    report.connect_status = c.connect_status;
    report.verify_result = X509_V_ERR_CERT_HAS_EXPIRED;
    const FailureFacts facts = ClassifyFailure(report, c.sight);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.in_transit, c.in_transit);
    EXPECT_EQ(facts.host, c.host);
  }
}

TEST(ClassifyFailureTest, ABodyCountsAllItsAttempts) {
  TransferReport report;
  report.result = CURLE_PARTIAL_FILE;
  report.downloaded = 100;      // this attempt's
  report.content_length = 400;  // what is left, for a range
  TransferSight sight = Sight(true);
  EXPECT_EQ(ClassifyFailure(report, sight).received, 100);
  sight.body_taken = 700;
  sight.body_length = 1000;
  const FailureFacts facts = ClassifyFailure(report, sight);
  EXPECT_EQ(facts.received, 700);
  EXPECT_EQ(facts.expected, 1000);
}

// The first check meets all the conditions for a cut; each of the others changes a single one
// (close_notify, https, framing, or a 204 that has no body) and must turn the answer to false.
TEST(CutByTlsEndTest, OnlyABodyTheEndDelimitsWithoutCloseNotify) {
  ResponseHead by_close;
  by_close.status = 200;
  ResponseHead framed = by_close;
  framed.framed = true;
  ResponseHead no_content = by_close;
  no_content.status = 204;
  EXPECT_TRUE(CutByTlsEnd(by_close, true, false));
  EXPECT_FALSE(CutByTlsEnd(by_close, true, true));
  EXPECT_FALSE(CutByTlsEnd(by_close, false, false)) << "plain http cannot tell";
  EXPECT_FALSE(CutByTlsEnd(framed, true, false));
  EXPECT_FALSE(CutByTlsEnd(no_content, true, false));
}

}  // namespace
}  // namespace System::Net
