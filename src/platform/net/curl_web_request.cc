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
#include "platform/net/transfer.h"
#include "platform/net/trust.h"
#include "platform/net/url.h"
#include "platform/program_identity.h"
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

// How long a wait on the connection lasts at most before the time limits
// are checked again.
constexpr int kPollMs = 1000;

// A response from libcurl, from the request up to the end of its body. It
// owns the transfer: the handles, their shared state and the error buffer,
// which libcurl holds pointers to, so it never moves.
class CurlBodyStream final : public IO::Stream {
 public:
  // `first` is the request's parsed address.
  CurlBodyStream(Target first, const RequestLimits& limits);
  ~CurlBodyStream() override { Detach(); }
  CurlBodyStream(const CurlBodyStream&) = delete;
  CurlBodyStream& operator=(const CurlBodyStream&) = delete;

  // Performs the request up to the start of the final response's body
  // (see WebRequest::GetResponse).
  void Start();

  bool Read(IO::ByteSink& sink) override;
  void Close() override;

 private:
  void SetOptions();
  void BeginHop();
  // Lets libcurl work until the transfer ends (true, with its `result`) or
  // `enough` holds (false). Throws what a callback caught, and a time limit
  // run out.
  template <typename Enough>
  bool Pump(Enough enough, CURLcode& result);
  // Judges a transfer that ended: throws its failure, or the error status;
  // returns whether a redirect is to be followed, with hop_ moved on to it.
  bool EndHop(CURLcode result);
  void Detach();

  const RequestLimits limits_;
  const Target first_;
  const bool http_;
  Target hop_;
  std::optional<Origin> credentials_origin_;
  bool send_credentials_ = false;
  int redirects_ = 0;
  MultiHandle multi_;
  EasyHandle easy_;
  bool attached_ = false;
  Transfer transfer_;
  char error_buffer_[CURL_ERROR_SIZE];
  bool ended_ = false;
  bool closed_ = false;
};

CurlBodyStream::CurlBodyStream(Target first, const RequestLimits& limits)
    : limits_(limits),
      first_(std::move(first)),
      http_(first_.origin.scheme != "ftp"),
      hop_(first_),
      multi_(curl_multi_init()),
      easy_(curl_easy_init()),
      transfer_(easy_.get(), http_, limits_) {
  if (!multi_ || !easy_) {
    throw OutOfMemoryException("libcurl could not make a handle.");
  }
  error_buffer_[0] = '\0';
  if (first_.has_user) credentials_origin_ = first_.origin;
  send_credentials_ = CredentialsGoTo(hop_.origin, credentials_origin_);
  SetOptions();
}

void CurlBodyStream::SetOptions() {
  CURL* handle = easy_.get();
  SetOption(handle, CURLOPT_ERRORBUFFER, error_buffer_);
  SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  // Redirects are followed here, not by libcurl, so that each hop can be
  // checked (scheme, downgrade, where credentials may go).
  SetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
  const ProgramIdentity& program = Program();
  if (!program.version.empty()) {
    SetOption(handle, CURLOPT_USERAGENT,
              (program.name + "/" + program.version).c_str());
  }
  // "" asks for every content coding this libcurl decodes.
  SetOption(handle, CURLOPT_ACCEPT_ENCODING, "");
  SetOption(handle, CURLOPT_HTTP_VERSION,
            static_cast<long>(CURL_HTTP_VERSION_2TLS));
  SetOption(handle, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(limits_.timeout.count()));
  SetOption(handle, CURLOPT_NOPROGRESS, 0L);
  SetOption(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
  SetOption(handle, CURLOPT_XFERINFODATA, static_cast<void*>(&transfer_));
  SetOption(handle, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  SetOption(handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer_));
  SetOption(handle, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  SetOption(handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer_));
  // See whether a TLS server closes properly, so that a body only the
  // connection's end delimits can be told from one cut on the path.
  SetOption(handle, CURLOPT_SSL_CTX_FUNCTION, &WatchForCloseNotify);
  SetOption(handle, CURLOPT_SSL_CTX_DATA,
            static_cast<void*>(&transfer_.close_notify));
  // Each hop on a connection of its own. libcurl retries a request whose
  // reused connection turns out closed, but counts those retries across
  // every transfer of a handle: along a redirect chain from a server that
  // closes idle connections, they would add up to a false failure
  // (CURLOPT_FORBID_REUSE). FTP has no redirects, and closing its control
  // connection would put the QUIT reply where the refusal was.
  if (http_) SetOption(handle, CURLOPT_FORBID_REUSE, 1L);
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
}

void CurlBodyStream::BeginHop() {
  CURL* handle = easy_.get();
  SetOption(handle, CURLOPT_URL, hop_.url.c_str());
  SetOption(handle, CURLOPT_USERNAME,
            send_credentials_ ? first_.user.c_str() : nullptr);
  SetOption(handle, CURLOPT_PASSWORD,
            send_credentials_ ? first_.password.c_str() : nullptr);
  // The proxy is chosen here, by libcurl's rules, and libcurl is told to
  // take it as it is ("" for none, and no exceptions of its own), so that
  // a failure can name the proxy when it was the proxy that failed.
  const std::optional<std::string> proxy =
      ChooseProxy(hop_.origin.scheme, hop_.host, std::getenv);
  SetOption(handle, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  SetOption(handle, CURLOPT_NOPROXY, "");

  error_buffer_[0] = '\0';
  transfer_.Begin(
      hop_, proxy ? std::optional(ProxyEndpointOf(*proxy)) : std::nullopt);
  if (curl_multi_add_handle(multi_.get(), handle) != CURLM_OK) {
    throw OutOfMemoryException("libcurl could not start the transfer.");
  }
  attached_ = true;
}

void CurlBodyStream::Detach() {
  if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
  attached_ = false;
}

template <typename Enough>
bool CurlBodyStream::Pump(Enough enough, CURLcode& result) {
  CURLM* multi = multi_.get();
  for (;;) {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi, &running);
    if (transfer_.failure) std::rethrow_exception(transfer_.failure);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        return true;
      }
    }
    if (enough()) return false;
    // The progress callback keeps the time limits as libcurl works; this
    // keeps them however libcurl schedules it.
    if (!transfer_.CheckTimeLimits()) throw WebException(transfer_.timed_out);
    if (code == CURLM_OK) {
      code = curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    if (code != CURLM_OK) {
      throw WebException("The request to " + Text::EscapeControls(hop_.host) +
                         " failed: " + curl_multi_strerror(code));
    }
  }
}

void CurlBodyStream::Start() {
  for (;;) {
    BeginHop();
    CURLcode result = CURLE_OK;
    if (!Pump([this] { return transfer_.body_begun(); }, result)) return;
    Detach();
    if (!EndHop(result)) {
      ended_ = true;
      return;
    }
  }
}

bool CurlBodyStream::Read(IO::ByteSink& sink) {
  if (closed_) throw IO::IOException("Cannot read from a closed stream.");
  struct SinkScope {
    Transfer& transfer;
    SinkScope(Transfer& t, IO::ByteSink& sink) : transfer(t) {
      transfer.sink = &sink;
    }
    ~SinkScope() { transfer.sink = nullptr; }
  } scope(transfer_, sink);
  if (transfer_.held.size() > 0) {
    // What came with the headers goes first, and its memory with it.
    sink.Take(transfer_.held.view());
    transfer_.held = Buffer();
    return true;
  }
  if (ended_) return false;
  const uint64_t before = transfer_.pieces();
  if (transfer_.paused()) {
    // libcurl hands over the piece it kept, from within this call or in
    // the next round.
    transfer_.set_unpaused();
    const CURLcode unpaused = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
    if (transfer_.failure) std::rethrow_exception(transfer_.failure);
    if (unpaused != CURLE_OK) {
      throw WebException(transfer_.FailureMessage(unpaused, error_buffer_));
    }
    if (transfer_.pieces() > before) return true;
  }
  CURLcode result = CURLE_OK;
  if (!Pump([&] { return transfer_.pieces() > before; }, result)) return true;
  Detach();
  EndHop(result);  // a body was begun: no redirect follows
  ended_ = true;
  return transfer_.pieces() > before;
}

void CurlBodyStream::Close() {
  Detach();
  easy_.reset();
  multi_.reset();
  closed_ = true;
}

bool CurlBodyStream::EndHop(CURLcode result) {
  if (transfer_.failure) std::rethrow_exception(transfer_.failure);
  if (!transfer_.timed_out.empty()) throw WebException(transfer_.timed_out);
  if (result != CURLE_OK &&
      !(result == CURLE_WRITE_ERROR && transfer_.aborted_on_status)) {
    throw WebException(transfer_.FailureMessage(result, error_buffer_));
  }
  if (!http_) return false;

  const long status = transfer_.status;
  if (status >= 400) {
    throw WebException(
        StatusMessage("remote server", status, transfer_.reason));
  }
  if (!IsRedirectStatus(status) || !transfer_.has_location()) {
    // libcurl accepts a TLS connection that just ends, for the sake of
    // careless servers; a body that only the end delimits could then be
    // any part of itself.
    if (hop_.origin.scheme == "https" && transfer_.DelimitedByClose() &&
        !transfer_.close_notify) {
      FailureFacts cut;
      cut.kind = FailureFacts::Kind::kTlsCut;
      cut.host = hop_.host;
      throw WebException(DescribeFailure(cut));
    }
    return false;
  }

  char* location = nullptr;
  curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location);
  Target next;
  if (location == nullptr || !ParseTarget(location, next)) {
    throw WebException("The server redirected (" + std::to_string(status) +
                       ") to an address that is not valid.");
  }
  if (redirects_ == kMaxRedirects) {
    throw WebException("Too many redirects: gave up after " +
                       std::to_string(kMaxRedirects) + ".");
  }
  const RedirectDecision decision =
      DecideRedirect(hop_.origin, next, credentials_origin_);
  if (!decision.follow) throw WebException(decision.refusal);
  send_credentials_ = decision.send_credentials;
  hop_ = std::move(next);
  ++redirects_;
  return true;
}

}  // namespace

std::unique_ptr<WebResponse> CurlWebRequest::GetResponse() {
  EnsureCurlGlobal();
  Target first;
  if (!ParseTarget(url_, first)) {
    throw UriFormatException("Invalid URI: " + QuoteAddress(url_) + ".");
  }
  auto stream = std::make_unique<CurlBodyStream>(std::move(first), Limits());
  stream->Start();
  return std::make_unique<WebResponse>(std::move(stream));
}

}  // namespace System::Net
