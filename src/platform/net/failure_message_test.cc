#include "platform/net/failure_message.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <string>

namespace System::Net {
namespace {

using Kind = FailureFacts::Kind;

// Sets only the kind, the host and the port; all other fields keep the defaults of FailureFacts,
// and a test relies on those to mean "not known" until it sets them. The expected messages spell
// out example.com and 443, so changing either value here breaks them.
FailureFacts Make(Kind kind) {
  FailureFacts facts;
  facts.kind = kind;
  facts.host = "example.com";
  facts.port = "443";
  return facts;
}

TEST(DescribeFailureTest, OwnWordsForEachKind) {
  struct Case {
    const char* name;
    FailureFacts facts;
    std::string expected;
  };
  auto with = [](Kind kind, auto change) {
    FailureFacts facts = Make(kind);
    change(facts);
    return facts;
  };
  const Case cases[] = {
      {"host name", Make(Kind::kResolve),
       "The host name 'example.com' could not be resolved."},
      {"proxy's host name",
       with(Kind::kResolve, [](FailureFacts& f) { f.proxy = true; }),
       "The proxy's host name 'example.com' could not be resolved."},
      {"refused",
       with(Kind::kConnect, [](FailureFacts& f) { f.os_error = ECONNREFUSED; }),
       "Could not connect to example.com port 443: the connection was "
       "refused."},
      {"timed out",
       with(Kind::kConnect, [](FailureFacts& f) { f.os_error = ETIMEDOUT; }),
       "Could not connect to example.com port 443: the connection timed out."},
      {"unreachable",
       with(Kind::kConnect, [](FailureFacts& f) { f.os_error = ENETUNREACH; }),
       "Could not connect to example.com port 443: the host could not be "
       "reached."},
      {"proxy refused",
       with(Kind::kConnect,
            [](FailureFacts& f) {
              f.proxy = true;
              f.os_error = ECONNREFUSED;
            }),
       "Could not connect to the proxy example.com port 443: the connection "
       "was refused."},
      {"proxy status, standard phrase",
       with(Kind::kProxyStatus, [](FailureFacts& f) { f.status = 503; }),
       "The proxy returned an error: (503) Service Unavailable."},
      {"proxy status, its own phrase escaped",
       with(Kind::kProxyStatus,
            [](FailureFacts& f) {
              f.status = 403;
              f.reason = "No\x1b[2J";
            }),
       "The proxy returned an error: (403) No\\x1b[2J."},
      {"expired",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate_error = X509_V_ERR_CERT_HAS_EXPIRED;
            }),
       "The certificate of example.com has expired."},
      {"untrusted issuer",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate_error =
                  X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY;
            }),
       "The certificate of example.com is not from a trusted authority."},
      {"host name check",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate_error = X509_V_ERR_HOSTNAME_MISMATCH;
            }),
       "The certificate of example.com is for another host name."},
      {"another check: OpenSSL's words as a detail",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate_error = X509_V_ERR_CERT_REVOKED;
              f.detail = "certificate revoked";
            }),
       "The certificate of example.com failed verification (certificate "
       "revoked)."},
      {"short body",
       with(Kind::kShortBody,
            [](FailureFacts& f) {
              f.received = 10;
              f.expected = 100;
            }),
       "The body from example.com ended early: 10 of 100 bytes arrived."},
      {"short body of unknown length",
       with(Kind::kShortBody, [](FailureFacts& f) { f.received = 5; }),
       "The body from example.com ended early after 5 bytes."},
      {"reset",
       with(Kind::kReset,
            [](FailureFacts& f) {
              f.received = 1;
              f.expected = 2;
            }),
       "The connection to example.com was reset in the middle of the body: 1 "
       "of 2 bytes arrived."},
      {"coding",
       with(Kind::kBadCoding, [](FailureFacts& f) { f.coding = "br"; }),
       "The body from example.com is corrupt: its br coding cannot be "
       "decoded."},
      {"anything else: libcurl's words as a detail",
       with(Kind::kOther, [](FailureFacts& f) { f.detail = "Weird\nthing"; }),
       "The request to example.com failed: Weird\\x0athing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribeFailure(c.facts), c.expected);
  }
}

TEST(DescribeFailureTest, EveryKindIsOneLineNamingTheHost) {
  for (int kind = 0; kind <= static_cast<int>(Kind::kOther); ++kind) {
    SCOPED_TRACE(kind);
    FailureFacts facts = Make(static_cast<Kind>(kind));
    facts.host = "evil\n.example";
    const std::string message = DescribeFailure(facts);
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    if (facts.kind != Kind::kProxyStatus) {
      EXPECT_NE(message.find("evil\\x0a.example"), std::string::npos)
          << message;
    }
  }
}

}  // namespace
}  // namespace System::Net
