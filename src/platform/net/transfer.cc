#include "platform/net/transfer.h"

#include <openssl/x509.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/net/redirect_rule.h"
#include "platform/net/strings.h"
#include "platform/text/escape.h"

namespace System::Net {
namespace {

// The most body held while there is no sink, where the transfer can be
// paused instead: a piece or two of what libcurl receives at a time.
constexpr size_t kHoldMost = 256 * 1024;

std::string Seconds(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

void Transfer::Begin(const Target& hop, std::optional<ProxyEndpoint> proxy) {
  host_ = hop.host;
  port_ = hop.origin.port;
  https_ = hop.origin.scheme == "https";
  proxy_ = std::move(proxy);
  chunked_ = false;
  coding_.clear();
  sized_ = false;
  body_begun_ = false;
  paused_ = false;
  received_ = 0;
  pieces_ = 0;
  status = 0;
  reason.clear();
  has_location_ = false;
  framed_ = false;
  discard_ = false;
  started_ = false;
  close_notify = false;
  aborted_on_status = false;
  last_reply.clear();
  timed_out.clear();
  start_ = Clock::now();
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  try {
    transfer->Header(TrimLineEnd(std::string_view(data, size * count)));
  } catch (...) {
    transfer->failure = std::current_exception();
    return 0;
  }
  return size * count;
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  try {
    return transfer->Body(data, size * count);
  } catch (...) {
    transfer->failure = std::current_exception();
    return 0;
  }
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                         curl_off_t) {
  return static_cast<Transfer*>(self)->CheckTimeLimits() ? 0 : 1;
}

void Transfer::Header(std::string_view line) {
  if (!http_) {
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0]))) {
      last_reply = std::string(line);
    }
    return;
  }
  if (StartsWithIgnoreCase(line, "http/")) {
    // A new response begins: "HTTP/1.1 404 Not Found", "HTTP/2 404".
    const size_t code_at = line.find(' ');
    status = code_at == std::string_view::npos
                 ? 0
                 : std::strtol(std::string(line.substr(code_at + 1, 3)).c_str(),
                               nullptr, 10);
    const size_t reason_at = code_at == std::string_view::npos
                                 ? code_at
                                 : line.find(' ', code_at + 1);
    reason = reason_at == std::string_view::npos
                 ? std::string()
                 : std::string(line.substr(reason_at + 1));
    has_location_ = false;
    discard_ = false;
    chunked_ = false;
    coding_.clear();
    // HTTP/2 and HTTP/3 frame every body; "HTTP/1.1", "HTTP/1.0" do not.
    framed_ = !StartsWithIgnoreCase(line, "http/1");
  } else if (StartsWithIgnoreCase(line, "content-length:")) {
    framed_ = true;
  } else if (StartsWithIgnoreCase(line, "transfer-encoding:")) {
    // A transfer coding other than chunked leaves the body to the
    // connection's end too, but libcurl refuses those outright.
    framed_ = true;
    chunked_ = true;
  } else if (StartsWithIgnoreCase(line, "content-encoding:")) {
    std::string_view codings = line.substr(17);
    const size_t last = codings.rfind(',');
    if (last != std::string_view::npos) codings.remove_prefix(last + 1);
    const size_t first = codings.find_first_not_of(" \t");
    const size_t end = codings.find_last_not_of(" \t");
    coding_ = first == std::string_view::npos
                  ? std::string()
                  : std::string(codings.substr(first, end - first + 1));
  } else if (StartsWithIgnoreCase(line, "location:")) {
    has_location_ = line.find_first_not_of(" \t", 9) != std::string_view::npos;
  } else if (line.empty() && status >= 200) {
    started_ = true;
    last_data_ = Clock::now();
    // A redirect that will be followed: its body is of no interest.
    discard_ = IsRedirectStatus(status) && has_location_;
    // An error status may yet be answered by libcurl itself (a 401 with
    // credentials to give); its body, if it comes, says it was final.
    if (status < 400 && !discard_) body_begun_ = true;
  }
}

size_t Transfer::Body(const char* data, size_t n) {
  started_ = true;
  last_data_ = Clock::now();
  if (http_ && status >= 400) {
    // The body of an error is not wanted: stop receiving it.
    aborted_on_status = true;
    return 0;
  }
  if (discard_) return n;
  body_begun_ = true;
  if (!sized_) {
    sized_ = true;
    // A length known up front and past the limit fails before any of it
    // is taken. With a content coding it is the coded length: a floor.
    curl_off_t length = -1;
    curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0 && static_cast<uint64_t>(length) > limits_.max_body.bytes) {
      limits_.ThrowBodyTooLarge(static_cast<uint64_t>(length));
    }
  }
  if (sink == nullptr && coding_.empty() && held.size() >= kHoldMost) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (n > limits_.max_body.bytes - received_) limits_.ThrowBodyTooLarge(0);
  received_ += n;
  if (sink == nullptr) {
    held.Append(data, n);
  } else {
    ++pieces_;
    sink->Take(std::string_view(data, n));
  }
  return n;
}

bool Transfer::DelimitedByClose() const {
  return http_ && !framed_ && status >= 200 && status != 204 && status != 304;
}

std::string Transfer::NoResponseMessage() const {
  curl_off_t connected = 0;
  curl_easy_getinfo(handle_, CURLINFO_CONNECT_TIME_T, &connected);
  if (connected == 0) {
    FailureFacts facts;
    facts.host = host_;
    facts.port = port_;
    NameProxy(facts);
    facts.kind = FailureFacts::Kind::kConnect;
    facts.os_error = ETIMEDOUT;
    return DescribeFailure(facts);
  }
  return "The request timed out: no response from " +
         Text::EscapeControls(host_) + " within " + Seconds(limits_.timeout) +
         ".";
}

void Transfer::NameProxy(FailureFacts& facts) const {
  if (!proxy_) return;
  facts.proxy = true;
  facts.host = proxy_->host;
  facts.port = proxy_->port;
}

bool Transfer::CheckTimeLimits() {
  const auto now = Clock::now();
  if (!started_) {
    if (now - start_ >= limits_.timeout) {
      timed_out = NoResponseMessage();
      return false;
    }
  } else if (now - last_data_ >= limits_.read_write_timeout) {
    timed_out = "The read timed out: no data from " +
                Text::EscapeControls(host_) + " for " +
                Seconds(limits_.read_write_timeout) + ".";
    return false;
  }
  return true;
}

std::string Transfer::FailureMessage(CURLcode result,
                                     const char* error_buffer) const {
  const std::string_view reply = last_reply;
  if (!reply.empty() && (reply[0] == '4' || reply[0] == '5')) {
    std::string_view text = reply.substr(3);
    if (!text.empty() && (text[0] == ' ' || text[0] == '-'))
      text.remove_prefix(1);
    return "The remote server returned an error: (" +
           Text::EscapeControls(reply.substr(0, 3)) + ") " +
           Text::EscapeControls(text);
  }
  // libcurl's connection time-out (CURLOPT_CONNECTTIMEOUT_MS) is the one
  // the progress callback keeps; whichever comes first, the words are the
  // same.
  if (result == CURLE_OPERATION_TIMEDOUT) return NoResponseMessage();
  return DescribeFailure(Facts(result, error_buffer));
}

FailureFacts Transfer::Facts(CURLcode result, const char* error_buffer) const {
  using Kind = FailureFacts::Kind;
  FailureFacts facts;
  facts.host = host_;
  facts.port = port_;
  const std::string_view text = TrimLineEnd(error_buffer);
  facts.detail = text.empty() ? curl_easy_strerror(result) : text;
  long os_error = 0;
  curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &os_error);
  facts.os_error = static_cast<int>(os_error);
  curl_off_t received = -1;
  curl_off_t expected = -1;
  curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
  facts.received = received;
  facts.expected = expected;

  long connect_status = 0;
  curl_easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  if (proxy_ && connect_status >= 300) {
    // The proxy refused the tunnel (CONNECT); its answer came through
    // Header like any other.
    facts.kind = Kind::kProxyStatus;
    facts.status = connect_status;
    facts.reason = status == connect_status ? reason : std::string();
    return facts;
  }
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      NameProxy(facts);
      facts.kind = Kind::kResolve;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
      facts.kind = Kind::kResolve;
      break;
    case CURLE_COULDNT_CONNECT:
      // Through a proxy, libcurl connects to the proxy alone.
      NameProxy(facts);
      facts.kind = Kind::kConnect;
      break;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = X509_V_OK;
      curl_easy_getinfo(handle_, CURLINFO_SSL_VERIFYRESULT, &verify);
      facts.kind = Kind::kCertificate;
      facts.certificate_error = verify;
      facts.detail = X509_verify_cert_error_string(verify);
      break;
    }
    case CURLE_SSL_CONNECT_ERROR:
      facts.kind = Kind::kTlsHandshake;
      break;
    case CURLE_PARTIAL_FILE:
      facts.kind = Kind::kShortBody;
      break;
    case CURLE_BAD_CONTENT_ENCODING:
      facts.kind = Kind::kBadCoding;
      facts.coding = coding_;
      break;
    case CURLE_GOT_NOTHING:
      facts.kind = Kind::kNoAnswer;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:  // HTTP/0.9, which is refused
      if (http_) facts.kind = Kind::kNotHttp;
      break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
      if (os_error == ECONNRESET) {
        facts.kind = Kind::kReset;
      } else if (result == CURLE_RECV_ERROR && https_ && started_ &&
                 DelimitedByClose() && !close_notify) {
        // A TLS connection that just ended: libcurl, depending on its
        // version and OpenSSL's, reports it as a failed read.
        facts.kind = Kind::kTlsCut;
      } else if (http_ && chunked_ && started_) {
        facts.kind = Kind::kBadChunk;
      } else if (http_ && result == CURLE_WEIRD_SERVER_REPLY) {
        facts.kind = Kind::kNotHttp;
      }
      break;
    default:
      // A header line over libcurl's limit: CURLE_TOO_LARGE since 8.6,
      // CURLE_OUT_OF_MEMORY before. Real memory exhaustion reads the same
      // while headers arrive; it cannot be told apart.
      if (http_ && !started_ &&
          (result == CURLE_OUT_OF_MEMORY || static_cast<int>(result) == 100)) {
        facts.kind = Kind::kHeaderTooLarge;
      }
      break;
  }
  return facts;
}

}  // namespace System::Net
