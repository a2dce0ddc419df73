#include "platform/curl/certificate_problem.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <string>

#include "platform/failure/message.h"

namespace System::Net {
namespace {

std::string Words(long code) {
  FailureFacts facts;
  facts.kind = FailureFacts::Kind::kCertificate;
  facts.host = "example.com";
  facts.certificate = CertificateProblemOf(code);
  facts.certificate_code = code;
  return DescribeFailure(facts);
}

TEST(CertificateProblemTest, EveryResultInOwnWords) {
  // OpenSSL 3.5's results end at 95 (X509_V_ERR_RPK_UNTRUSTED); Debian 12's
  // 3.0 at 94.
  constexpr long kLastResult = 95;
  const std::string unnamed = "failed a check with no words here";
  for (long code = 0; code <= kLastResult + 5; ++code) {
    SCOPED_TRACE(code);
    const std::string message = Words(code);
    EXPECT_EQ(message.rfind("The certificate of example.com ", 0), 0u);
    // OpenSSL's reason string never; a result OpenSSL may give always has
    // words of urlcat's, and any later one its number.
    const std::string reason = X509_verify_cert_error_string(code);
    if (reason.find("unknown") == std::string::npos) {
      EXPECT_EQ(message.find(reason), std::string::npos) << message;
    }
    if (code <= kLastResult) {
      EXPECT_EQ(message.find(unnamed), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "The certificate of example.com " + unnamed +
                             " (verification error " + std::to_string(code) +
                             ").");
    }
  }
  struct Case {
    long code;
    std::string words;
  } cases[] = {
      {X509_V_OK, "is for another host name"},
      {X509_V_ERR_HOSTNAME_MISMATCH, "is for another host name"},
      {X509_V_ERR_IP_ADDRESS_MISMATCH, "is for another host name"},
      {X509_V_ERR_CERT_HAS_EXPIRED, "has expired"},
      {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT,
       "is self-signed, and not by a trusted authority"},
      {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "is not from a trusted authority"},
      {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY,
       "is not from a trusted authority"},
      {X509_V_ERR_CERT_REVOKED, "has been revoked"},
      {X509_V_ERR_CERT_REJECTED,
       "is from an authority that is not trusted for TLS servers"},
      {X509_V_ERR_CERT_SIGNATURE_FAILURE,
       "has a signature that does not verify"},
      {X509_V_ERR_EE_KEY_TOO_SMALL,
       "uses a key or an algorithm too weak to be trusted"},
      {X509_V_ERR_PATH_LENGTH_EXCEEDED,
       "comes at the end of a chain longer than its authorities allow"},
      {X509_V_ERR_INVALID_CA,
       "was signed by a certificate that may not sign certificates"},
      {X509_V_ERR_INVALID_PURPOSE, "is not for TLS servers"},
      {X509_V_ERR_EXCLUDED_VIOLATION,
       "names what its authority may not vouch for"},
      {X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION,
       "is not made as certificates must be"},
      {X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD,
       "gives dates of validity that cannot be read"},
      {X509_V_ERR_UNABLE_TO_GET_CRL, "could not be checked to the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Words(c.code), "The certificate of example.com " + c.words + ".");
  }
}

}  // namespace
}  // namespace System::Net
