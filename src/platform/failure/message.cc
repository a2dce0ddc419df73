#include "platform/failure/message.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/address/url.h"
#include "platform/base/program_identity.h"
#include "platform/base/system_error.h"
#include "platform/failure/reason_phrase.h"
#include "platform/text/escape.h"

namespace System::Net {
namespace {

using Kind = FailureFacts::Kind;

std::string Where(const FailureFacts& facts) {
  return Text::EscapeControls(facts.host) + " port " +
         Text::EscapeControls(facts.port);
}

std::string WhyNoConnection(int os_error) {
  switch (os_error) {
    case ECONNREFUSED:
      return "the connection was refused";
    case ETIMEDOUT:
      return "the connection timed out";
    default:
      return "the host could not be reached";
  }
}

// X509_V_ERR_RPK_UNTRUSTED, OpenSSL 3.2 and on: a raw public key, which
// urlcat never asks for, that nothing trusts.
constexpr long kRawKeyUntrusted = 95;

// What is wrong with a peer's certificate, for every result that OpenSSL's
// verification of a server's chain can give: urlcat's own words, never
// OpenSSL's reason strings, which differ between its versions.
std::string CertificateProblem(const FailureFacts& facts) {
  if (facts.subject_only) {
    return "names it only in its subject, without subjectAltName, which is "
           "not accepted";
  }
  switch (facts.certificate_error) {
    // libcurl checks the host name itself, after the chain has passed, and
    // records the chain's result only after that: a failed host name check
    // leaves the result at its start value, "unspecified". An address in
    // the URL is checked the same way, and is named the same way.
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH:
      return "is for another host name";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "is not yet valid";
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return "gives dates of validity that cannot be read";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      return "is self-signed, and not by a trusted authority";
    // A chain that ends in a self-signed root nobody trusts: the root is
    // self-signed, not the certificate.
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    // The issuer checks that chain building tried.
    case X509_V_ERR_SUBJECT_ISSUER_MISMATCH:
    case X509_V_ERR_AKID_SKID_MISMATCH:
    case X509_V_ERR_AKID_ISSUER_SERIAL_MISMATCH:
    case kRawKeyUntrusted:
      return "is not from a trusted authority";
    case X509_V_ERR_CERT_REJECTED:
      return "is from an authority that is not trusted for TLS servers";
    case X509_V_ERR_CERT_REVOKED:
      return "has been revoked";
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_NO_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_SIGNATURE_ALGORITHM_MISMATCH:
    case X509_V_ERR_SIGNATURE_ALGORITHM_INCONSISTENCY:
      return "has a signature that does not verify";
    case X509_V_ERR_UNSUPPORTED_SIGNATURE_ALGORITHM:
      return "is signed with an algorithm that cannot be checked";
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
    case X509_V_ERR_SUITE_B_INVALID_VERSION:
    case X509_V_ERR_SUITE_B_INVALID_ALGORITHM:
    case X509_V_ERR_SUITE_B_INVALID_CURVE:
    case X509_V_ERR_SUITE_B_INVALID_SIGNATURE_ALGORITHM:
    case X509_V_ERR_SUITE_B_LOS_NOT_ALLOWED:
    case X509_V_ERR_SUITE_B_CANNOT_SIGN_P_384_WITH_P_256:
    case X509_V_ERR_EC_KEY_EXPLICIT_PARAMS:
      return "uses a key or an algorithm too weak to be trusted";
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED:
      return "comes at the end of a chain longer than its authorities allow";
    case X509_V_ERR_PATH_LOOP:
      return "comes in a chain that goes round in a loop";
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_INVALID_NON_CA:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
    case X509_V_ERR_PATHLEN_INVALID_FOR_NON_CA:
    case X509_V_ERR_PATHLEN_WITHOUT_KU_KEY_CERT_SIGN:
    case X509_V_ERR_KU_KEY_CERT_SIGN_INVALID_FOR_NON_CA:
    case X509_V_ERR_CA_BCONS_NOT_CRITICAL:
    case X509_V_ERR_CA_CERT_MISSING_KEY_USAGE:
      return "was signed by a certificate that may not sign certificates";
    case X509_V_ERR_INVALID_PURPOSE:
    case X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE:
      return "is not for TLS servers";
    case X509_V_ERR_PROXY_CERTIFICATES_NOT_ALLOWED:
    case X509_V_ERR_PROXY_SUBJECT_NAME_VIOLATION:
      return "is a proxy certificate, which is not accepted";
    case X509_V_ERR_PERMITTED_VIOLATION:
    case X509_V_ERR_EXCLUDED_VIOLATION:
    case X509_V_ERR_SUBTREE_MINMAX:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
      return "names what its authority may not vouch for";
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
    case X509_V_ERR_INVALID_EXTENSION:
    case X509_V_ERR_INVALID_POLICY_EXTENSION:
    case X509_V_ERR_NO_EXPLICIT_POLICY:
    case X509_V_ERR_UNSUPPORTED_EXTENSION_FEATURE:
    case X509_V_ERR_UNNESTED_RESOURCE:
    case X509_V_ERR_ISSUER_NAME_EMPTY:
    case X509_V_ERR_SUBJECT_NAME_EMPTY:
    case X509_V_ERR_MISSING_AUTHORITY_KEY_IDENTIFIER:
    case X509_V_ERR_MISSING_SUBJECT_KEY_IDENTIFIER:
    case X509_V_ERR_EMPTY_SUBJECT_ALT_NAME:
    case X509_V_ERR_EMPTY_SUBJECT_SAN_NOT_CRITICAL:
    case X509_V_ERR_AUTHORITY_KEY_IDENTIFIER_CRITICAL:
    case X509_V_ERR_SUBJECT_KEY_IDENTIFIER_CRITICAL:
    case X509_V_ERR_EXTENSIONS_REQUIRE_VERSION_3:
      return "is not made as certificates must be";
    // Revocation lists, OCSP, certificate transparency and DANE, which
    // urlcat does not ask for, and the verifier's own failures.
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD:
    case X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
    case X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_CRL_PATH_VALIDATION_ERROR:
    case X509_V_ERR_OCSP_VERIFY_NEEDED:
    case X509_V_ERR_OCSP_VERIFY_FAILED:
    case X509_V_ERR_OCSP_CERT_UNKNOWN:
    case X509_V_ERR_NO_VALID_SCTS:
    case X509_V_ERR_DANE_NO_MATCH:
    case X509_V_ERR_APPLICATION_VERIFICATION:
    case X509_V_ERR_OUT_OF_MEM:
    case X509_V_ERR_INVALID_CALL:
    case X509_V_ERR_STORE_LOOKUP:
      return "could not be checked to the end";
    default:
      // A result newer than this list: its number, for a search.
      return "failed a check with no words here (verification error " +
             std::to_string(facts.certificate_error) + ")";
  }
}

std::string BodyProgress(const FailureFacts& facts) {
  if (facts.received < 0) return "";
  if (facts.expected >= 0) {
    return ": " + std::to_string(facts.received) + " of " +
           std::to_string(facts.expected) + " bytes arrived";
  }
  if (facts.attempts > 1) {
    return ": " + std::to_string(facts.received) + " bytes arrived";
  }
  return " after " + std::to_string(facts.received) + " bytes";
}

}  // namespace

std::string StatusMessage(std::string_view who, long status,
                          std::string_view reason) {
  return "The " + std::string(who) + " returned an error: (" +
         std::to_string(status) + ") " +
         (reason.empty() ? std::string(ReasonPhrase(status))
                         : Text::EscapeControls(reason)) +
         ".";
}

namespace {

std::string Describe(const FailureFacts& facts) {
  const std::string host = Text::EscapeControls(facts.host);
  switch (facts.kind) {
    case Kind::kResolve:
      return std::string(facts.proxy ? "The proxy's host name '"
                                     : "The host name '") +
             host + "' could not be resolved.";
    case Kind::kConnect:
      return std::string("Could not connect to ") +
             (facts.proxy ? "the proxy " : "") + Where(facts) + ": " +
             WhyNoConnection(facts.os_error) + ".";
    case Kind::kProxyStatus:
      return StatusMessage("proxy", facts.status, facts.reason);
    case Kind::kCertificate:
      return "The certificate of " + host + " " + CertificateProblem(facts) +
             ".";
    case Kind::kTlsHandshake:
      return "The TLS handshake with " + Where(facts) +
             " failed: it speaks no TLS, or none that " + Program().name +
             " accepts.";
    case Kind::kTlsCut:
      return "The connection to " + host +
             " ended before the server closed TLS (no close_notify), so the "
             "body may have been cut short.";
    case Kind::kShortBody:
      return "The body from " + host + " ended early" + BodyProgress(facts) +
             ".";
    case Kind::kBadChunk:
      return "The body from " + host +
             " is broken: its chunked coding is "
             "not valid.";
    case Kind::kUnknownCoding:
      return "The body from " + host + " comes in a coding that " +
             Program().name + " does not know: '" +
             Text::EscapeControls(facts.coding) + "'.";
    case Kind::kBadLength:
      return "The response from " + host +
             " has a Content-Length that is not valid, so where its body "
             "ends cannot be known.";
    case Kind::kBadCoding:
      return "The body from " + host + " is corrupt: its " +
             (facts.coding.empty() ? std::string("content")
                                   : Text::EscapeControls(facts.coding)) +
             " coding cannot be decoded.";
    case Kind::kHeaderTooLarge:
      return "The response from " + host + " has a header larger than " +
             Program().name + " accepts (100 KiB).";
    case Kind::kReset:
      return "The connection to " + host +
             " was reset in the middle of the "
             "body" +
             BodyProgress(facts) + ".";
    case Kind::kNotHttp:
      return "The answer from " + Where(facts) + " is not HTTP.";
    case Kind::kNoAnswer:
      return "The server " + Where(facts) +
             " closed the connection without answering.";
    case Kind::kFtpReply: {
      // "550 /missing.txt is not retrievable.", or "550-" for the first
      // line of several.
      const std::string_view reply = facts.detail;
      std::string_view text = reply.substr(std::min<size_t>(reply.size(), 3));
      if (!text.empty() && (text[0] == ' ' || text[0] == '-')) {
        text.remove_prefix(1);
      }
      return "The remote server returned an error: (" +
             Text::EscapeControls(reply.substr(0, 3)) + ") " +
             Text::EscapeControls(text);
    }
    case Kind::kNoResponse:
      return "The request timed out: no response from " + host + " within " +
             Text::EscapeControls(facts.detail) + ".";
    case Kind::kReadTimeout:
      return "The read timed out: no data from " + host + " for " +
             Text::EscapeControls(facts.detail) + ".";
    case Kind::kResumeRefused:
      if (facts.status >= 400) {
        return StatusMessage("remote server", facts.status, facts.reason);
      }
      if (facts.status == 206) {
        return "The server " + host +
               " sent the wrong part of the body: asked for it from byte " +
               std::to_string(facts.received) + " on, it sent bytes " +
               (facts.detail.empty() ? std::string("it did not name")
                                     : Text::EscapeControls(facts.detail)) +
               ".";
      }
      return "The server " + host +
             " answered the request for the rest of the body with status " +
             std::to_string(facts.status) +
             (facts.reason.empty()
                  ? std::string()
                  : " (" + Text::EscapeControls(facts.reason) + ")") +
             ".";
    case Kind::kStreamReset:
      return "The server " + host +
             " broke off the body's HTTP/2 stream before its end" +
             BodyProgress(facts) + ".";
    case Kind::kHttp2Broken:
      return "The HTTP/2 connection to " + host + " broke off" +
             (facts.received >= 0 ? " in the middle of the body" : "") +
             BodyProgress(facts) + ".";
    case Kind::kStatus:
      return StatusMessage("remote server", facts.status, facts.reason);
    case Kind::kBadRedirect:
      return "The server redirected (" + std::to_string(facts.status) +
             ") to an address that is not valid.";
    case Kind::kTooManyRedirects:
      return "Too many redirects: gave up after " +
             std::to_string(facts.received) + ".";
    case Kind::kRedirectScheme:
      return "Refused to follow a redirect to " + QuoteAddress(facts.detail) +
             ": only http and https redirects are followed.";
    case Kind::kRedirectDowngrade:
      return "Refused to follow a redirect from https down to " +
             QuoteAddress(facts.detail) + ".";
    case Kind::kNoTrust:
      return "No trusted authorities were found in any of the places where "
             "systems keep them; name a bundle with SSL_CERT_FILE or a "
             "directory with SSL_CERT_DIR.";
    case Kind::kTrustFile:
      return "SSL_CERT_FILE names " + QuoteAddress(facts.detail) +
             (facts.os_error == 0 ? std::string(", which holds no certificate.")
                                  : ", which cannot be read: " +
                                        ErrorText(facts.os_error) + ".");
    case Kind::kTrustDir:
      return "SSL_CERT_DIR names " + QuoteAddress(facts.detail) +
             ", which is not a directory that can be read: " +
             ErrorText(facts.os_error) + ".";
    case Kind::kTrustUnreadable:
      return "Could not read the trusted authorities in " +
             QuoteAddress(facts.detail) + ": " + ErrorText(facts.os_error) +
             ".";
    case Kind::kFileOpen:
    case Kind::kFileRead:
      return std::string(facts.kind == Kind::kFileOpen ? "Could not open '"
                                                       : "Could not read '") +
             Text::EscapeControls(facts.detail) +
             "': " + ErrorText(facts.os_error);
    case Kind::kOther:
      break;
  }
  return "The request to " + host +
         " failed: " + Text::EscapeControls(facts.detail);
}

}  // namespace

std::string DescribeFailure(const FailureFacts& facts) {
  std::string message = Describe(facts);
  if (facts.attempts <= 1 || facts.kind == Kind::kResumeRefused) {
    return message;
  }
  // The last attempt's failure, and how far the body got in all of them.
  if (!message.empty() && message.back() == '.') message.pop_back();
  if (facts.kind != Kind::kShortBody && facts.kind != Kind::kReset &&
      facts.kind != Kind::kStreamReset && facts.kind != Kind::kHttp2Broken) {
    message += "; " + std::to_string(facts.received < 0 ? 0 : facts.received);
    if (facts.expected >= 0) message += " of " + std::to_string(facts.expected);
    message += " bytes had arrived";
  }
  return message + ", after " + std::to_string(facts.attempts) + " attempts.";
}

std::string DescribeBadAddress(AddressProblem problem, std::string_view address,
                               std::string_view scheme) {
  const std::string quoted = QuoteAddress(address);
  switch (problem) {
    case AddressProblem::kEmpty:
      return "Invalid URI: The URI is empty.";
    case AddressProblem::kOption:
      return "Invalid URI: " + quoted + " is not an address.";
    case AddressProblem::kNoScheme:
      return "Invalid URI: " + quoted + " has no scheme; did you mean " +
             QuoteAddress("http://" + std::string(address)) + "?";
    case AddressProblem::kRelative:
      return "Invalid URI: " + quoted +
             " is neither an absolute URL nor an absolute path.";
    case AddressProblem::kScheme:
      return "The URI scheme '" + Text::EscapeControls(scheme) +
             "' is not supported; " + Program().name + " reads " +
             SchemeList("and") + " addresses.";
    case AddressProblem::kFileHost:
      return "Invalid URI: " + quoted +
             " names a host; a file address may name only localhost.";
    case AddressProblem::kHost:
      return "Invalid URI: " + quoted + ": its host name is not valid.";
    case AddressProblem::kPort:
      return "Invalid URI: " + quoted +
             ": its port is not a number from 0 to 65535.";
    case AddressProblem::kLogin:
      return "Invalid URI: " + quoted +
             ": its user name or password is not valid.";
    case AddressProblem::kNoHost:
      return "Invalid URI: " + quoted + " names no host.";
    case AddressProblem::kFilePath:
      return "Invalid URI: the path of " + quoted + " cannot be decoded.";
    case AddressProblem::kMalformed:
      break;
  }
  return "Invalid URI: " + quoted + " is not a valid URL.";
}

}  // namespace System::Net
