#include "platform/failure/message.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/address/url.h"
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

// What is wrong with a peer's certificate, in urlcat's own words, never
// the TLS library's reason strings, which differ between its versions.
std::string CertificateWords(const FailureFacts& facts) {
  if (facts.subject_only) {
    return "names it only in its subject, without subjectAltName, which is "
           "not accepted";
  }
  using Problem = CertificateProblem;
  switch (facts.certificate) {
    case Problem::kWrongHost:
      return "is for another host name";
    case Problem::kExpired:
      return "has expired";
    case Problem::kNotYetValid:
      return "is not yet valid";
    case Problem::kUnreadableDates:
      return "gives dates of validity that cannot be read";
    case Problem::kSelfSigned:
      return "is self-signed, and not by a trusted authority";
    case Problem::kUntrusted:
      return "is not from a trusted authority";
    case Problem::kAuthorityNotForServers:
      return "is from an authority that is not trusted for TLS servers";
    case Problem::kRevoked:
      return "has been revoked";
    case Problem::kBadSignature:
      return "has a signature that does not verify";
    case Problem::kUnknownAlgorithm:
      return "is signed with an algorithm that cannot be checked";
    case Problem::kTooWeak:
      return "uses a key or an algorithm too weak to be trusted";
    case Problem::kChainTooLong:
      return "comes at the end of a chain longer than its authorities allow";
    case Problem::kChainLoop:
      return "comes in a chain that goes round in a loop";
    case Problem::kSignerMayNotSign:
      return "was signed by a certificate that may not sign certificates";
    case Problem::kNotForServers:
      return "is not for TLS servers";
    case Problem::kProxyCertificate:
      return "is a proxy certificate, which is not accepted";
    case Problem::kBeyondItsAuthority:
      return "names what its authority may not vouch for";
    case Problem::kMalformed:
      return "is not made as certificates must be";
    case Problem::kUnchecked:
      return "could not be checked to the end";
    case Problem::kUnnamed:
      break;
  }
  // A result newer than the words: its number, for a search.
  return "failed a check with no words here (verification error " +
         std::to_string(facts.certificate_code) + ")";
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
      return "The certificate of " + host + " " + CertificateWords(facts) + ".";
    case Kind::kTlsHandshake:
      return "The TLS handshake with " + Where(facts) +
             " failed: it speaks no TLS, or none that " + facts.client +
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
             facts.client + " does not know: '" +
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
             facts.client + " accepts (100 KiB).";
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

std::string ClientName(std::string_view user_agent) {
  const size_t end = user_agent.find_first_of("/ ");
  const std::string_view product = user_agent.substr(0, end);
  if (product.empty()) return kUnnamedClient;
  return Text::EscapeControls(product);
}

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
             "' is not supported.";
    case AddressProblem::kFileHost:
      return "Invalid URI: " + quoted +
             " names a host; a file address may name only localhost.";
    case AddressProblem::kHost:
      return "Invalid URI: " + quoted + ": its host name is not valid.";
    case AddressProblem::kHostCharacter:
      return "Invalid URI: " + quoted +
             ": its host holds a character that no host name may.";
    case AddressProblem::kIpv4:
      return "Invalid URI: " + quoted +
             ": its host ends in a number but is not a valid IPv4 address.";
    case AddressProblem::kIpv6:
      return "Invalid URI: " + quoted + ": its IPv6 address is not valid.";
    case AddressProblem::kIpv6Zone:
      return "Invalid URI: " + quoted +
             ": an IPv6 address in a URL may not name a zone (\"%\").";
    case AddressProblem::kPort:
      return "Invalid URI: " + quoted +
             ": its port is not a number from 0 to 65535.";
    case AddressProblem::kNoHost:
      return "Invalid URI: " + quoted + " names no host.";
    case AddressProblem::kFileSegment:
      return "Invalid URI: " + quoted +
             ": a segment of its path would name another folder than the "
             "one written (an encoded \"/\" or \"\\\", or a NUL).";
    case AddressProblem::kMalformed:
      break;
  }
  return "Invalid URI: " + quoted + " is not a valid URL.";
}

}  // namespace System::Net
