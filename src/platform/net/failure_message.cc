#include "platform/net/failure_message.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>

#include "platform/net/reason_phrase.h"
#include "platform/program_identity.h"
#include "platform/text/escape.h"

namespace System::Net {
namespace {

using Kind = FailureFacts::Kind;

// Escapes the raw fields itself, giving for example "example.org port 443". Pass it the facts as
// they are, not strings that were escaped before.
std::string Where(const FailureFacts& facts) {
  return Text::EscapeControls(facts.host) + " port " +
         Text::EscapeControls(facts.port);
}

// Returns a clause without a full stop, which the caller adds. An os_error of 0, or one not
// listed, gets the general wording, so no errno number reaches the user.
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

std::string CertificateProblem(const FailureFacts& facts) {
  switch (facts.certificate_error) {
    // libcurl checks the host name itself, after the chain has passed, and
    // records the chain's result only after that: a failed host name check
    // leaves the result at its start value, "unspecified".
    case X509_V_OK:
    case X509_V_ERR_UNSPECIFIED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
      return "is for another host name";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "is not yet valid";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "is self-signed, and not by a trusted authority";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
      return "is not from a trusted authority";
    default:
      return "failed verification (" + Text::EscapeControls(facts.detail) + ")";
  }
}

// Yields a fragment to go straight before the sentence's full stop, with its own leading colon or
// space. A received of -1 means unknown and adds nothing, while 0 is a real count and is shown.
// With 700 received it gives ": 700 of 1000 bytes arrived" if the length is known, and " after 700
// bytes" for a single attempt if it is not.
std::string BodyProgress(const FailureFacts& facts) {
  if (facts.received < 0) return "";
  if (facts.expected >= 0) {
    return ": " + std::to_string(facts.received) + " of " +
           std::to_string(facts.expected) + " bytes arrived";
  }
  // DescribeFailure will add ", after 3 attempts", so the form with "after" is avoided here;
  // otherwise the message would read "after 700 bytes, after 3 attempts".
  if (facts.attempts > 1) {
    return ": " + std::to_string(facts.received) + " bytes arrived";
  }
  return " after " + std::to_string(facts.received) + " bytes";
}

}  // namespace

// The reason is escaped because a server or proxy chose it, but `who` is inserted as given, so
// pass fixed words. ("proxy", 403, "Access violation") gives "The proxy returned an error: (403)
// Access violation."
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
  message.pop_back();  // its full stop
  if (facts.kind != Kind::kShortBody && facts.kind != Kind::kReset) {
    message += "; " + std::to_string(facts.received < 0 ? 0 : facts.received);
    if (facts.expected >= 0) message += " of " + std::to_string(facts.expected);
    message += " bytes had arrived";
  }
  return message + ", after " + std::to_string(facts.attempts) + " attempts.";
}

}  // namespace System::Net
