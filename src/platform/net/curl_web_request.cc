#include "platform/net/curl_web_request.h"

#include <curl/curl.h>

#include <clocale>
#include <cstdlib>
#include <optional>

#include "platform/exceptions.h"
#include "platform/net/close_notify.h"
#include "platform/net/curl_handles.h"
#include "platform/net/failure_message.h"
#include "platform/net/proxy.h"
#include "platform/net/redirect_rule.h"
#include "platform/net/target.h"
#include "platform/net/transfer.h"
#include "platform/net/trust.h"
#include "platform/text/escape.h"

namespace System::Net {
namespace {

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
  // See whether a TLS server closes properly, so that a body only the
  // connection's end delimits can be told from one cut on the path.
  SetOption(handle, CURLOPT_SSL_CTX_FUNCTION, &WatchForCloseNotify);
  SetOption(handle, CURLOPT_SSL_CTX_DATA,
            static_cast<void*>(&transfer.close_notify));
  // Each hop on a connection of its own. libcurl retries a request whose
  // reused connection turns out closed, but counts those retries across
  // every perform of a handle: along a redirect chain from a server that
  // closes idle connections, they would add up to a false failure
  // (CURLOPT_FORBID_REUSE). FTP has no redirects, and closing its control
  // connection would put the QUIT reply where the refusal was.
  if (http) SetOption(handle, CURLOPT_FORBID_REUSE, 1L);
  // Credentials answer whichever of Basic and Digest the server asks for.
  // With more than one scheme allowed, libcurl sends none until a 401 says
  // which: a password never goes in the clear to a server that wanted
  // Digest, for one more round trip (CURLOPT_HTTPAUTH).
  SetOption(handle, CURLOPT_HTTPAUTH,
            static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  // Connect to the control connection's host whatever address the server's
  // passive reply names (CURLOPT_FTP_SKIP_PASV_IP).
  SetOption(handle, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  // The trust store: see ChooseTrust. libcurl does not read SSL_CERT_FILE
  // and SSL_CERT_DIR itself; OpenSSL-based tools do, and there they replace
  // the system's store rather than add to it.
  if (const std::optional<Trust> trust =
          ChooseTrust(std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"),
                      kSystemCertificateDir)) {
    SetOption(handle, CURLOPT_CAINFO,
              trust->file.empty() ? nullptr : trust->file.c_str());
    SetOption(handle, CURLOPT_CAPATH,
              trust->dir.empty() ? nullptr : trust->dir.c_str());
  }

  std::optional<Origin> credentials_origin;
  if (first.has_user) credentials_origin = first.origin;
  Target hop = first;
  bool send_credentials = CredentialsGoTo(hop.origin, credentials_origin);
  for (int redirects = 0;; ++redirects) {
    SetOption(handle, CURLOPT_URL, hop.url.c_str());
    SetOption(handle, CURLOPT_USERNAME,
              send_credentials ? first.user.c_str() : nullptr);
    SetOption(handle, CURLOPT_PASSWORD,
              send_credentials ? first.password.c_str() : nullptr);
    // The proxy is chosen here, by libcurl's rules, and libcurl is told to
    // take it as it is ("" for none, and no exceptions of its own), so that
    // a failure can name the proxy when it was the proxy that failed.
    const std::optional<std::string> proxy =
        ChooseProxy(hop.origin.scheme, hop.host, std::getenv);
    SetOption(handle, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    SetOption(handle, CURLOPT_NOPROXY, "");

    error_buffer[0] = '\0';
    transfer.Begin(
        hop, proxy ? std::optional(ProxyEndpointOf(*proxy)) : std::nullopt);
    const CURLcode result = curl_easy_perform(handle);
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (!transfer.timed_out.empty()) throw WebException(transfer.timed_out);
    if (result != CURLE_OK &&
        !(result == CURLE_WRITE_ERROR && transfer.aborted_on_status)) {
      throw WebException(transfer.FailureMessage(result, error_buffer));
    }
    if (!http) break;

    const long status = transfer.status;
    if (status >= 400) {
      throw WebException(
          StatusMessage("remote server", status, transfer.reason));
    }
    if (!IsRedirectStatus(status) || !transfer.has_location()) {
      // libcurl accepts a TLS connection that just ends, for the sake of
      // careless servers; a body that only the end delimits could then be
      // any part of itself.
      if (hop.origin.scheme == "https" && transfer.DelimitedByClose() &&
          !transfer.close_notify) {
        FailureFacts cut;
        cut.kind = FailureFacts::Kind::kTlsCut;
        cut.host = hop.host;
        throw WebException(DescribeFailure(cut));
      }
      break;
    }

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
    const RedirectDecision decision =
        DecideRedirect(hop.origin, next, credentials_origin);
    if (!decision.follow) throw WebException(decision.refusal);
    send_credentials = decision.send_credentials;
    hop = std::move(next);
  }
  return std::make_unique<WebResponse>(std::move(transfer.body));
}

}  // namespace System::Net
