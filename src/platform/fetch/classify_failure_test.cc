#include "platform/fetch/classify_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace System::Net {
namespace {

using Kind = FailureFacts::Kind;

AttemptRecord Sight(bool started = false) {
  AttemptRecord sight;
  sight.host = "example.org";
  sight.port = "443";
  sight.started = started;
  sight.head.status = started ? 200 : 0;
  sight.head.framed = true;
  return sight;
}

TEST(ClassifyFailureTest, EachCodeAndCircumstance) {
  AttemptRecord proxied = Sight();
  proxied.proxy = ProxyEndpoint{"proxy.example", "3128"};
  AttemptRecord chunked = Sight(true);
  chunked.head.chunked = true;
  AttemptRecord tls_by_close = Sight(true);
  tls_by_close.https = true;
  tls_by_close.head.framed = false;
  AttemptRecord tls_closed = tls_by_close;
  tls_closed.close_notify = true;
  AttemptRecord refused_tunnel = proxied;
  refused_tunnel.head.status = 403;
  refused_tunnel.head.reason = "Access violation";

  struct Case {
    const char* name;
    Outcome result;
    int os_error;
    long connect_status;
    AttemptRecord sight;
    Kind kind;
    bool in_transit;
    const char* host;  // the one the message names
  } cases[] = {
      {"host not found", Outcome::kResolveHost, 0, 0, Sight(), Kind::kResolve,
       false, "example.org"},
      {"proxy not found", Outcome::kResolveProxy, 0, 0, proxied, Kind::kResolve,
       false, "proxy.example"},
      {"no connection, through a proxy", Outcome::kConnect, ECONNREFUSED, 0,
       proxied, Kind::kConnect, false, "proxy.example"},
      {"the proxy refused the tunnel", Outcome::kRecvError, 0, 403,
       refused_tunnel, Kind::kProxyStatus, false, "example.org"},
      {"certificate", Outcome::kCertificate, 0, 0, Sight(), Kind::kCertificate,
       false, "example.org"},
      {"handshake", Outcome::kTlsHandshake, 0, 0, Sight(), Kind::kTlsHandshake,
       false, "example.org"},
      {"short body", Outcome::kPartialBody, 0, 0, Sight(true), Kind::kShortBody,
       true, "example.org"},
      {"reset", Outcome::kRecvError, ECONNRESET, 0, Sight(true), Kind::kReset,
       true, "example.org"},
      {"TLS ended without close_notify", Outcome::kRecvError, 0, 0,
       tls_by_close, Kind::kTlsCut, true, "example.org"},
      {"TLS ended with close_notify, then a failed read", Outcome::kRecvError,
       0, 0, tls_closed, Kind::kOther, true, "example.org"},
      {"broken chunking", Outcome::kRecvError, 0, 0, chunked, Kind::kBadChunk,
       false, "example.org"},
      {"not HTTP", Outcome::kWeirdReply, 0, 0, Sight(), Kind::kNotHttp, false,
       "example.org"},
      {"HTTP/0.9", Outcome::kUnsupportedProtocol, 0, 0, Sight(), Kind::kNotHttp,
       false, "example.org"},
      {"no answer", Outcome::kGotNothing, 0, 0, Sight(), Kind::kNoAnswer, true,
       "example.org"},
      {"HTTP/2 stream reset", Outcome::kHttp2Stream, 0, 0, Sight(true),
       Kind::kStreamReset, true, "example.org"},
      {"HTTP/2 stream reset before a head", Outcome::kHttp2Stream, 0, 0,
       Sight(), Kind::kNoAnswer, true, "example.org"},
      {"HTTP/2 connection broken", Outcome::kHttp2, 0, 0, Sight(true),
       Kind::kHttp2Broken, true, "example.org"},
      {"header too large", Outcome::kTooLarge, 0, 0, Sight(),
       Kind::kHeaderTooLarge, false, "example.org"},
      {"out of memory in the body", Outcome::kTooLarge, 0, 0, Sight(true),
       Kind::kOther, false, "example.org"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttemptReport report;
    report.outcome = c.result;
    report.os_error = c.os_error;
    report.connect_status = c.connect_status;
    report.certificate = CertificateProblem::kExpired;
    const FailureFacts facts = ClassifyFailure(report, c.sight);
    EXPECT_EQ(facts.kind, c.kind);
    EXPECT_EQ(facts.in_transit, c.in_transit);
    EXPECT_EQ(facts.host, c.host);
  }
}

TEST(ClassifyFailureTest, ABodyCountsAllItsAttempts) {
  AttemptReport report;
  report.outcome = Outcome::kPartialBody;
  report.info.downloaded = 100;      // this attempt's
  report.info.content_length = 400;  // what is left, for a range
  AttemptRecord sight = Sight(true);
  EXPECT_EQ(ClassifyFailure(report, sight).received, 100);
  sight.body_taken = 700;
  sight.body_length = 1000;
  const FailureFacts facts = ClassifyFailure(report, sight);
  EXPECT_EQ(facts.received, 700);
  EXPECT_EQ(facts.expected, 1000);
}

}  // namespace
}  // namespace System::Net
