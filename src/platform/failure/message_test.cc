#include "platform/failure/message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

namespace System::Net {
namespace {

using Kind = FailureFacts::Kind;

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
              f.certificate = CertificateProblem::kExpired;
            }),
       "The certificate of example.com has expired."},
      {"untrusted issuer",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate = CertificateProblem::kUntrusted;
            }),
       "The certificate of example.com is not from a trusted authority."},
      {"a self-signed leaf",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate = CertificateProblem::kSelfSigned;
            }),
       "The certificate of example.com is self-signed, and not by a trusted "
       "authority."},
      {"a chain that ends in an untrusted self-signed root",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate = CertificateProblem::kUntrusted;
            }),
       "The certificate of example.com is not from a trusted authority."},
      {"the host only in the subject",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate = CertificateProblem::kWrongHost;
              f.subject_only = true;
            }),
       "The certificate of example.com names it only in its subject, without "
       "subjectAltName, which is not accepted."},
      {"host name check",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate = CertificateProblem::kWrongHost;
            }),
       "The certificate of example.com is for another host name."},
      {"revoked: OpenSSL's words never reach the message",
       with(Kind::kCertificate,
            [](FailureFacts& f) {
              f.certificate = CertificateProblem::kRevoked;
              f.detail = "certificate revoked";
            }),
       "The certificate of example.com has been revoked."},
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
      {"an FTP server's refusal, in its words, escaped",
       with(Kind::kFtpReply,
            [](FailureFacts& f) { f.detail = "550-No such\x1b[2J file."; }),
       "The remote server returned an error: (550) No such\\x1b[2J file."},
      {"no response in time",
       with(Kind::kNoResponse, [](FailureFacts& f) { f.detail = "100 s"; }),
       "The request timed out: no response from example.com within 100 s."},
      {"no body data in time",
       with(Kind::kReadTimeout, [](FailureFacts& f) { f.detail = "300 s"; }),
       "The read timed out: no data from example.com for 300 s."},
      {"the rest refused with an error status",
       with(Kind::kResumeRefused, [](FailureFacts& f) { f.status = 416; }),
       "The remote server returned an error: (416) Range Not Satisfiable."},
      {"the rest sent from the wrong place",
       with(Kind::kResumeRefused,
            [](FailureFacts& f) {
              f.status = 206;
              f.received = 1000;
              f.detail = "999-1999/2000";
            }),
       "The server example.com sent the wrong part of the body: asked for it "
       "from byte 1000 on, it sent bytes 999-1999/2000."},
      {"the rest answered otherwise",
       with(Kind::kResumeRefused,
            [](FailureFacts& f) {
              f.status = 302;
              f.reason = "Moved";
            }),
       "The server example.com answered the request for the rest of the body "
       "with status 302 (Moved)."},
      {"reset, after attempts",
       with(Kind::kReset,
            [](FailureFacts& f) {
              f.received = 3145728;
              f.expected = 8388608;
              f.attempts = 6;
            }),
       "The connection to example.com was reset in the middle of the body: "
       "3145728 of 8388608 bytes arrived, after 6 attempts."},
      {"short body of unknown length, after attempts",
       with(Kind::kShortBody,
            [](FailureFacts& f) {
              f.received = 5;
              f.attempts = 2;
            }),
       "The body from example.com ended early: 5 bytes arrived, after 2 "
       "attempts."},
      {"no connection on the last attempt",
       with(Kind::kConnect,
            [](FailureFacts& f) {
              f.os_error = ECONNREFUSED;
              f.received = 10;
              f.expected = 20;
              f.attempts = 6;
            }),
       "Could not connect to example.com port 443: the connection was "
       "refused; 10 of 20 bytes had arrived, after 6 attempts."},
      {"libcurl's words without a full stop, after attempts",
       with(Kind::kOther,
            [](FailureFacts& f) {
              f.detail = "Failure when receiving data from the peer";
              f.received = 10;
              f.expected = 20;
              f.attempts = 6;
            }),
       "The request to example.com failed: Failure when receiving data from "
       "the peer; 10 of 20 bytes had arrived, after 6 attempts."},
      {"an HTTP/2 stream reset, after attempts",
       with(Kind::kStreamReset,
            [](FailureFacts& f) {
              f.received = 1048576;
              f.expected = 4194282;
              f.attempts = 6;
            }),
       "The server example.com broke off the body's HTTP/2 stream before its "
       "end: 1048576 of 4194282 bytes arrived, after 6 attempts."},
      {"an HTTP/2 connection that broke off in the body",
       with(Kind::kHttp2Broken, [](FailureFacts& f) { f.received = 100; }),
       "The HTTP/2 connection to example.com broke off in the middle of the "
       "body after 100 bytes."},
      {"a file that cannot be opened",
       with(Kind::kFileOpen,
            [](FailureFacts& f) {
              f.detail = "/no/such\nfile";
              f.os_error = ENOENT;
            }),
       "Could not open '/no/such\\x0afile': No such file or directory"},
      {"a coding not known",
       with(Kind::kUnknownCoding, [](FailureFacts& f) { f.coding = "lzw\n"; }),
       "The body from example.com comes in a coding that this program does "
       "not know: 'lzw\\x0a'."},
      {"a length not valid", Make(Kind::kBadLength),
       "The response from example.com has a Content-Length that is not "
       "valid, so where its body ends cannot be known."},
      {"trust that cannot be read where the fetch runs",
       with(Kind::kTrustUnreadable,
            [](FailureFacts& f) {
              f.detail = "/etc/ssl/certs/5a1b2c3d.0";
              f.os_error = EACCES;
            }),
       "Could not read the trusted authorities in "
       "'/etc/ssl/certs/5a1b2c3d.0': Permission denied."},
      {"anything else: libcurl's words as a detail",
       with(Kind::kOther, [](FailureFacts& f) { f.detail = "Weird\nthing"; }),
       "The request to example.com failed: Weird\\x0athing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescribeFailure(c.facts), c.expected);
  }
}

TEST(DescribeFailureTest, EveryCertificateProblemInOwnWords) {
  const std::string unnamed = "failed a check with no words here";
  for (int problem = 0;
       problem <= static_cast<int>(CertificateProblem::kUnnamed); ++problem) {
    SCOPED_TRACE(problem);
    FailureFacts facts = Make(Kind::kCertificate);
    facts.certificate = static_cast<CertificateProblem>(problem);
    facts.certificate_code = 96;
    const std::string message = DescribeFailure(facts);
    EXPECT_EQ(message.rfind("The certificate of example.com ", 0), 0u);
    if (facts.certificate == CertificateProblem::kUnnamed) {
      EXPECT_EQ(message, "The certificate of example.com " + unnamed +
                             " (verification error 96).");
    } else {
      EXPECT_EQ(message.find(unnamed), std::string::npos) << message;
    }
  }
}

TEST(DescribeFailureTest, EveryKindIsOneLineNamingTheHost) {
  for (int kind = 0; kind <= static_cast<int>(Kind::kOther); ++kind) {
    SCOPED_TRACE(kind);
    FailureFacts facts = Make(static_cast<Kind>(kind));
    facts.host = "evil\n.example";
    const std::string message = DescribeFailure(facts);
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // A proxy's or a server's error status, an FTP server's refusal, a
    // redirect's fault, the trust and a file name neither.
    const Kind kNamesNoHost[] = {Kind::kProxyStatus,
                                 Kind::kFtpReply,
                                 Kind::kStatus,
                                 Kind::kBadRedirect,
                                 Kind::kTooManyRedirects,
                                 Kind::kRedirectScheme,
                                 Kind::kRedirectDowngrade,
                                 Kind::kNoTrust,
                                 Kind::kTrustFile,
                                 Kind::kTrustDir,
                                 Kind::kTrustUnreadable,
                                 Kind::kFileOpen,
                                 Kind::kFileRead};
    if (std::find(std::begin(kNamesNoHost), std::end(kNamesNoHost),
                  facts.kind) == std::end(kNamesNoHost)) {
      EXPECT_NE(message.find("evil\\x0a.example"), std::string::npos)
          << message;
    }
  }
}

}  // namespace
}  // namespace System::Net
