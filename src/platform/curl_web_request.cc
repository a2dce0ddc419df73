#include "platform/curl_web_request.h"

#include <curl/curl.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/curl_handles.h"
#include "platform/escape.h"
#include "platform/exceptions.h"

namespace System::Net {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 20;
// libcurl's largest receive buffer (CURLOPT_BUFFERSIZE): fewer, larger
// writes into the body.
constexpr long kReceiveBuffer = 512 * 1024;

class CurlGlobal {
 public:
  CurlGlobal() {
    // libcurl hands international host names to libidn2 in the locale's
    // character set, and addresses here are UTF-8 whatever the user's
    // locale: without this, "http://bücher.example/" would be refused as
    // malformed under the C locale.
    setlocale(LC_CTYPE, "C.UTF-8");
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw Exception("libcurl could not be initialised.");
    }
  }
  ~CurlGlobal() { curl_global_cleanup(); }
};

// libcurl's global set-up (OpenSSL's included) costs milliseconds, so it is
// done on first use, which file addresses never reach.
void EnsureCurlGlobal() { static CurlGlobal global; }

// C++ has no type checks on curl_easy_setopt's variadic value: every call
// goes through here, with the exact type the option takes.
template <typename T>
void SetOption(CURL* handle, CURLoption option, T value) {
  const CURLcode result = curl_easy_setopt(handle, option, value);
  if (result != CURLE_OK) {
    throw Exception(std::string("libcurl refused an option: ") +
                    curl_easy_strerror(result));
  }
}

std::string Seconds(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// The reason phrases of RFC 9110 and its companions, for HTTP/2 and /3,
// which send none.
std::string_view StandardReason(long status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Content";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "Unknown";
  }
}

// Where credentials may go: libcurl's own rule for them is the same scheme,
// host and port.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

// A URL split into the address to request (without credentials), its
// origin and the credentials it carried.
struct Target {
  std::string url;
  Origin origin;
  bool has_user = false;
  std::string user;
  std::string password;
};

// Returns false when `address` cannot be parsed as a URL.
bool ParseTarget(const std::string& address, Target& target) {
  UrlHandle url;
  if (ParseUrl(address, url) != CURLUE_OK) return false;
  CURLU* u = url.get();
  GetUrlPart(u, CURLUPART_SCHEME, 0, target.origin.scheme);
  GetUrlPart(u, CURLUPART_HOST, 0, target.origin.host);
  for (char& c : target.origin.host) c = static_cast<char>(std::tolower(c));
  GetUrlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT, target.origin.port);
  target.has_user = GetUrlPart(u, CURLUPART_USER, CURLU_URLDECODE, target.user);
  GetUrlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE, target.password);
  curl_url_set(u, CURLUPART_USER, nullptr, 0);
  curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
  return GetUrlPart(u, CURLUPART_URL, 0, target.url);
}

// Everything one transfer's callbacks share. No exception may cross back
// into libcurl: a callback stores it in `failure` and makes libcurl stop;
// GetResponse rethrows it once curl_easy_perform has returned.
class Transfer {
 public:
  Transfer(CURL* handle, bool http, const WebRequest& request)
      : handle_(handle), http_(http), request_(request) {}

  // Readies the state for the next response, keeping the body's memory.
  void Begin(std::string host) {
    host_ = std::move(host);
    body.Clear();
    sized_ = false;
    status = 0;
    reason.clear();
    has_location_ = false;
    discard_ = false;
    started_ = false;
    aborted_on_status = false;
    last_reply.clear();
    timed_out.clear();
    start_ = Clock::now();
  }

  bool has_location() const { return has_location_; }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      transfer->Header(TrimLineEnd(std::string_view(data, size * count)));
    } catch (...) {
      transfer->failure = std::current_exception();
      return 0;
    }
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      return transfer->Body(data, size * count);
    } catch (...) {
      transfer->failure = std::current_exception();
      return 0;
    }
  }

  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                        curl_off_t) {
    return static_cast<Transfer*>(self)->CheckTimeLimits() ? 0 : 1;
  }

  Buffer body;
  long status = 0;
  std::string reason;
  std::string last_reply;  // the last FTP reply line
  bool aborted_on_status = false;
  std::string timed_out;  // what ran out of time, when something did
  std::exception_ptr failure;

 private:
  void Header(std::string_view line) {
    if (!http_) {
      if (line.size() >= 3 &&
          std::isdigit(static_cast<unsigned char>(line[0]))) {
        last_reply = std::string(line);
      }
      return;
    }
    if (StartsWithNoCase(line, "http/")) {
      // A new response begins: "HTTP/1.1 404 Not Found", "HTTP/2 404".
      const size_t code_at = line.find(' ');
      status =
          code_at == std::string_view::npos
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
    } else if (StartsWithNoCase(line, "location:")) {
      has_location_ =
          line.find_first_not_of(" \t", 9) != std::string_view::npos;
    } else if (line.empty() && status >= 200) {
      started_ = true;
      last_data_ = Clock::now();
      // A redirect that will be followed: its body is of no interest.
      discard_ = IsRedirect(status) && has_location_;
    }
  }

  size_t Body(const char* data, size_t n) {
    started_ = true;
    last_data_ = Clock::now();
    if (http_ && status >= 400) {
      // The body of an error is not wanted: stop receiving it.
      aborted_on_status = true;
      return 0;
    }
    if (discard_) return n;
    if (!sized_) {
      sized_ = true;
      // When the length is known up front, hold it in one piece from the
      // start. With a content coding it is the coded length: a floor.
      curl_off_t length = -1;
      curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0) {
        if (static_cast<uint64_t>(length) > request_.MaxBodyBytes()) {
          ThrowTooLarge(static_cast<uint64_t>(length));
        }
        body.Reserve(static_cast<size_t>(length) + 1);
      }
    }
    if (n > request_.MaxBodyBytes() - body.size()) ThrowTooLarge(0);
    body.Append(data, n);
    return n;
  }

  [[noreturn]] void ThrowTooLarge(uint64_t size) {
    ThrowBodyTooLarge(size, request_.MaxBodyBytes());
  }

  bool CheckTimeLimits() {
    const auto now = Clock::now();
    if (!started_) {
      if (now - start_ >= request_.Timeout()) {
        timed_out = "The request timed out: no response from " +
                    Text::EscapeControls(host_) + " within " +
                    Seconds(request_.Timeout()) + ".";
        return false;
      }
    } else if (now - last_data_ >= request_.ReadWriteTimeout()) {
      timed_out = "The read timed out: no data from " +
                  Text::EscapeControls(host_) + " for " +
                  Seconds(request_.ReadWriteTimeout()) + ".";
      return false;
    }
    return true;
  }

  CURL* handle_;
  bool http_;
  const WebRequest& request_;
  std::string host_;
  bool sized_ = false;
  bool has_location_ = false;
  bool discard_ = false;
  bool started_ = false;
  Clock::time_point start_;
  Clock::time_point last_data_;
};

// The message for a failed transfer: the FTP server's own refusal where
// there was one, otherwise libcurl's description.
std::string FailureMessage(CURLcode result, const char* error_buffer,
                           const Transfer& transfer) {
  const std::string_view reply = transfer.last_reply;
  if (!reply.empty() && (reply[0] == '4' || reply[0] == '5')) {
    std::string_view text = reply.substr(3);
    if (!text.empty() && (text[0] == ' ' || text[0] == '-'))
      text.remove_prefix(1);
    return "The remote server returned an error: (" +
           Text::EscapeControls(reply.substr(0, 3)) + ") " +
           Text::EscapeControls(text);
  }
  if (result == CURLE_OUT_OF_MEMORY) {
    // libcurl says no more than this when a response header passes its
    // limit, which is what a hostile server brings about.
    return "The response could not be received: a header is larger than "
           "libcurl accepts (100 KiB), or memory ran out.";
  }
  std::string_view message = TrimLineEnd(error_buffer);
  if (message.empty()) message = curl_easy_strerror(result);
  return Text::EscapeControls(message);
}

}  // namespace

std::unique_ptr<WebResponse> CurlWebRequest::GetResponse() {
  EnsureCurlGlobal();
  EasyHandle easy(curl_easy_init());
  if (!easy) throw OutOfMemoryException("libcurl could not make a handle.");
  CURL* handle = easy.get();

  Target first;
  if (!ParseTarget(url_, first)) {
    throw UriFormatException("Invalid URI: " + Text::QuoteAddress(url_) + ".");
  }
  const bool http = first.origin.scheme != "ftp";
  Transfer transfer(handle, http, *this);
  char error_buffer[CURL_ERROR_SIZE];

  SetOption(handle, CURLOPT_ERRORBUFFER, error_buffer);
  SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  // Redirects are followed here, not by libcurl, so that each hop can be
  // checked (scheme, downgrade, where credentials may go).
  SetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
  SetOption(handle, CURLOPT_USERAGENT, "urlcat/" URLCAT_VERSION);
  // "" asks for every content coding this libcurl decodes.
  SetOption(handle, CURLOPT_ACCEPT_ENCODING, "");
  SetOption(handle, CURLOPT_HTTP_VERSION,
            static_cast<long>(CURL_HTTP_VERSION_2TLS));
  SetOption(handle, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(Timeout().count()));
  SetOption(handle, CURLOPT_NOPROGRESS, 0L);
  SetOption(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  SetOption(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));
  SetOption(handle, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  SetOption(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  SetOption(handle, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  SetOption(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  // Connect to the control connection's host whatever address the server's
  // passive reply names (CURLOPT_FTP_SKIP_PASV_IP).
  SetOption(handle, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  // libcurl does not read these itself; OpenSSL-based tools do, and there
  // they replace the system's store rather than add to it.
  const char* ca_file = std::getenv("SSL_CERT_FILE");
  const char* ca_dir = std::getenv("SSL_CERT_DIR");
  if ((ca_file != nullptr && *ca_file != '\0') ||
      (ca_dir != nullptr && *ca_dir != '\0')) {
    SetOption(handle, CURLOPT_CAINFO,
              ca_file != nullptr && *ca_file != '\0' ? ca_file : nullptr);
    SetOption(handle, CURLOPT_CAPATH,
              ca_dir != nullptr && *ca_dir != '\0' ? ca_dir : nullptr);
  }

  Target hop = first;
  for (int redirects = 0;; ++redirects) {
    SetOption(handle, CURLOPT_URL, hop.url.c_str());
    // Credentials go to the origin they came with, and nowhere else.
    const bool send_credentials = first.has_user && hop.origin == first.origin;
    SetOption(handle, CURLOPT_USERNAME,
              send_credentials ? first.user.c_str() : nullptr);
    SetOption(handle, CURLOPT_PASSWORD,
              send_credentials ? first.password.c_str() : nullptr);

    error_buffer[0] = '\0';
    transfer.Begin(hop.origin.host);
    const CURLcode result = curl_easy_perform(handle);
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (!transfer.timed_out.empty()) throw WebException(transfer.timed_out);
    if (result != CURLE_OK &&
        !(result == CURLE_WRITE_ERROR && transfer.aborted_on_status)) {
      throw WebException(FailureMessage(result, error_buffer, transfer));
    }
    if (!http) break;

    const long status = transfer.status;
    if (status >= 400) {
      const std::string reason = transfer.reason.empty()
                                     ? std::string(StandardReason(status))
                                     : Text::EscapeControls(transfer.reason);
      throw WebException("The remote server returned an error: (" +
                         std::to_string(status) + ") " + reason + ".");
    }
    if (!IsRedirect(status) || !transfer.has_location()) break;

    char* location = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
    Target next;
    if (location == nullptr || !ParseTarget(location, next)) {
      throw WebException("The server redirected (" + std::to_string(status) +
                         ") to an address that is not valid.");
    }
    if (redirects == kMaxRedirects) {
      throw WebException("Too many redirects: gave up after " +
                         std::to_string(kMaxRedirects) + ".");
    }
    if (next.origin.scheme != "http" && next.origin.scheme != "https") {
      throw WebException("Refused to follow a redirect to " +
                         Text::QuoteAddress(next.url) +
                         ": only http and https redirects are followed.");
    }
    if (hop.origin.scheme == "https" && next.origin.scheme == "http") {
      throw WebException("Refused to follow a redirect from https down to " +
                         Text::QuoteAddress(next.url) + ".");
    }
    // Credentials in the Location itself are dropped too: the only ones
    // sent are the user's, to the user's origin.
    hop = std::move(next);
  }
  return std::make_unique<WebResponse>(std::move(transfer.body));
}

}  // namespace System::Net
