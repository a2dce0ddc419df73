// What OpenSSL's verification of a server's certificate found, in urlcat's
// own terms.
#ifndef URLCAT_PLATFORM_CURL_CERTIFICATE_PROBLEM_H_
#define URLCAT_PLATFORM_CURL_CERTIFICATE_PROBLEM_H_

#include "platform/facts/failure_facts.h"

namespace System::Net {

/// The problem that OpenSSL's verification result (X509_V_*, as
/// CURLINFO_SSL_VERIFYRESULT gives it) names; kUnnamed for a result newer
/// than OpenSSL 3.5's. A result of 0 after a failed handshake is the host
/// name check, which libcurl makes after the chain's and does not record.
CertificateProblem CertificateProblemOf(long verify_result);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_CURL_CERTIFICATE_PROBLEM_H_
