#include "platform/curl/curl_transport.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <clocale>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "platform/address/url.h"
#include "platform/base/exceptions.h"
#include "platform/base/system_error.h"
#include "platform/curl/certificate_problem.h"
#include "platform/curl/handles.h"
#include "platform/curl/tls_context.h"

namespace System::Net {
namespace {

// libcurl's largest receive buffer (CURLOPT_BUFFERSIZE): fewer, larger
// writes into the body.
constexpr long kReceiveBuffer = 512 * 1024;

// How long a wait on the connection lasts at most before the listener is
// asked again, when its time limits are further off than that.
constexpr std::chrono::milliseconds kLongestPoll{1000};

class CurlGlobal {
 public:
  explicit CurlGlobal(bool tls_now) {
#ifndef CURL_STATICLIB
    // A system libcurl hands international host names to libidn2 in the
    // locale's character set, and addresses here are UTF-8 whatever the
    // user's locale. Every host urlcat requests, and every proxy name the
    // standard's host parser accepts, reaches libcurl in ASCII; this is
    // for a proxy's name that it does not. The embedded one has no IDN.
    setlocale(LC_CTYPE, "C.UTF-8");
    // OpenSSL frees everything it holds when the process exits, an eighth
    // of a small fetch's instructions; the kernel does that anyway. A
    // system libcurl sets OpenSSL up here, so it is asked first; the
    // embedded one asks itself as it sets it up
    // (patches/curl/openssl-on-first-use.patch).
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
#endif
    // OpenSSL is set up here only for a request that speaks TLS from the
    // start (the embedded libcurl heeds CURL_GLOBAL_SSL; a system one sets
    // it up anyway).
    const long flags =
        tls_now ? CURL_GLOBAL_DEFAULT : CURL_GLOBAL_DEFAULT & ~CURL_GLOBAL_SSL;
    if (curl_global_init(flags) != CURLE_OK) {
      throw Exception("libcurl could not be initialised.");
    }
  }
  ~CurlGlobal() { curl_global_cleanup(); }
};

// libcurl's global set-up (OpenSSL's included) costs milliseconds, so it is
// done on first use, which file addresses never reach.
void EnsureCurlGlobal(bool tls_now) { static CurlGlobal global(tls_now); }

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

const char* OrNull(const std::string& text) {
  return text.empty() ? nullptr : text.c_str();
}

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// libcurl's codes, in the platform's kinds.
Outcome OutcomeOf(CURLcode result) {
  switch (result) {
    case CURLE_OK:
      return Outcome::kOk;
    case CURLE_COULDNT_RESOLVE_HOST:
      return Outcome::kResolveHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Outcome::kResolveProxy;
    case CURLE_COULDNT_CONNECT:
      return Outcome::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return Outcome::kTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
      return Outcome::kCertificate;
    case CURLE_SSL_CACERT_BADFILE:
      return Outcome::kTrustUnreadable;
    case CURLE_SSL_CONNECT_ERROR:
      return Outcome::kTlsHandshake;
    case CURLE_PARTIAL_FILE:
      return Outcome::kPartialBody;
    case CURLE_GOT_NOTHING:
      return Outcome::kGotNothing;
    case CURLE_HTTP2_STREAM:
      return Outcome::kHttp2Stream;
    case CURLE_HTTP2:
      return Outcome::kHttp2;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Outcome::kUnsupportedProtocol;
    case CURLE_RECV_ERROR:
      return Outcome::kRecvError;
    case CURLE_SEND_ERROR:
      return Outcome::kSendError;
    case CURLE_WEIRD_SERVER_REPLY:
    // A header line that libcurl's header store cannot take in (one
    // without a colon among a chunked body's trailers, in 7.88 and on):
    // options are checked as they are set, so during a transfer this is
    // the server's reply.
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return Outcome::kWeirdReply;
    case CURLE_OUT_OF_MEMORY:
      return Outcome::kTooLarge;
    default:
      // CURLE_TOO_LARGE, since 8.6: a header line over libcurl's limit.
      return static_cast<int>(result) == 100 ? Outcome::kTooLarge
                                             : Outcome::kOther;
  }
}

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(bool tls_now);
  ~CurlTransport() override { Detach(); }
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  void Begin(const AttemptRequest& request, AttemptListener& listener) override;
  std::optional<AttemptReport> Run(
      const std::function<bool()>& enough) override;
  void Resume() override;
  void Abandon() override { Detach(); }

 private:
  // What libcurl knows of the attempt, told to the listener with each
  // piece and tick, and in the report.
  AttemptInfo Info() const;
  // CURLOPT_HEADERFUNCTION, CURLOPT_WRITEFUNCTION and
  // CURLOPT_XFERINFOFUNCTION; their data pointer is the transport. No
  // exception crosses back into libcurl: it is kept, libcurl is told to
  // stop, and it is rethrown once libcurl has returned.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                        curl_off_t);

  void RethrowFailure();
  AttemptReport Report(CURLcode result);
  void Detach();

  MultiHandle multi_;
  EasyHandle easy_;
  SlistHandle headers_;
  char error_buffer_[CURL_ERROR_SIZE];
  AttemptListener* listener_ = nullptr;
  std::exception_ptr failure_;
  bool stopped_ = false;
  bool attached_ = false;
  // A failed unpause, reported at the next Run.
  CURLcode pending_ = CURLE_OK;
  // What the TLS layer noticed on this attempt's connection.
  TlsWatch tls_;
};

CurlTransport::CurlTransport(bool tls_now) {
  EnsureCurlGlobal(tls_now);
  multi_.reset(curl_multi_init());
  easy_.reset(curl_easy_init());
  if (!multi_ || !easy_) {
    throw OutOfMemoryException("libcurl could not make a handle.");
  }
  error_buffer_[0] = '\0';
  CURL* handle = easy_.get();
  SetOption(handle, CURLOPT_ERRORBUFFER, error_buffer_);
  std::string protocols;
  for (const std::string_view scheme : kSchemes) {
    if (scheme == "file") continue;  // read by FileWebRequest
    if (!protocols.empty()) protocols += ',';
    protocols += scheme;
  }
  SetOption(handle, CURLOPT_PROTOCOLS_STR, protocols.c_str());
  // Redirects are followed above, not by libcurl, so that each hop can be
  // checked (scheme, downgrade, where credentials may go).
  SetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // The codings are undone above, not by libcurl, so that a body fetched
  // on after a cut goes on through the same decoder.
  SetOption(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  SetOption(handle, CURLOPT_HTTP_VERSION,
            static_cast<long>(CURL_HTTP_VERSION_2TLS));
  SetOption(handle, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  SetOption(handle, CURLOPT_NOPROGRESS, 0L);
  SetOption(handle, CURLOPT_XFERINFOFUNCTION, &CurlTransport::OnProgress);
  SetOption(handle, CURLOPT_XFERINFODATA, static_cast<void*>(this));
  SetOption(handle, CURLOPT_HEADERFUNCTION, &CurlTransport::OnHeader);
  SetOption(handle, CURLOPT_HEADERDATA, static_cast<void*>(this));
  SetOption(handle, CURLOPT_WRITEFUNCTION, &CurlTransport::OnBody);
  SetOption(handle, CURLOPT_WRITEDATA, static_cast<void*>(this));
  // See whether a TLS server closes properly, so that a body only the
  // connection's end delimits can be told from one cut on the path; and
  // match the host by subjectAltName alone (PrepareTlsContext).
  SetOption(handle, CURLOPT_SSL_CTX_FUNCTION, &PrepareTlsContext);
  SetOption(handle, CURLOPT_SSL_CTX_DATA, static_cast<void*>(&tls_));
  // Credentials answer whichever of Basic and Digest the server asks for.
  // With more than one scheme allowed, libcurl sends none until a 401 says
  // which: a password never goes in the clear to a server that wanted
  // Digest, for one more round trip (CURLOPT_HTTPAUTH).
  SetOption(handle, CURLOPT_HTTPAUTH,
            static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
  // Connect to the control connection's host whatever address the server's
  // passive reply names (CURLOPT_FTP_SKIP_PASV_IP).
  SetOption(handle, CURLOPT_FTP_SKIP_PASV_IP, 1L);
}

void CurlTransport::Begin(const AttemptRequest& request,
                          AttemptListener& listener) {
  Detach();
  CURL* handle = easy_.get();
  SetOption(handle, CURLOPT_URL, request.url.c_str());
  // The URL comes serialised by the standard's parser, its dot segments
  // already resolved: libcurl sends its path as it is, and resolves
  // nothing again (CURLOPT_PATH_AS_IS).
  SetOption(handle, CURLOPT_PATH_AS_IS, 1L);
  SetOption(handle, CURLOPT_USERNAME,
            request.send_user ? request.user.c_str() : nullptr);
  SetOption(handle, CURLOPT_PASSWORD,
            request.send_user ? request.password.c_str() : nullptr);
  // The proxy is taken as it is ("" for none), with no exceptions of
  // libcurl's own: it was chosen above.
  SetOption(handle, CURLOPT_PROXY, request.proxy.c_str());
  SetOption(handle, CURLOPT_NOPROXY, "");
  SetOption(handle, CURLOPT_USERAGENT, OrNull(request.user_agent));
  SetOption(handle, CURLOPT_ACCEPT_ENCODING, OrNull(request.accept_encoding));
  SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(request.connect_timeout.count()));
  // FTP: the file's modification time (MDTM), by which a later attempt
  // knows it is the same file (CURLOPT_FILETIME).
  SetOption(handle, CURLOPT_FILETIME, request.http ? 0L : 1L);
  // Each HTTP attempt on a connection of its own. libcurl retries a request
  // whose reused connection turns out closed, but counts those retries
  // across every transfer of a handle: along a redirect chain from a
  // server that closes idle connections, they would add up to a false
  // failure (CURLOPT_FORBID_REUSE). FTP has no redirects, and closing its
  // control connection would put the QUIT reply where the refusal was.
  SetOption(handle, CURLOPT_FORBID_REUSE, request.http ? 1L : 0L);
  // libcurl does not read SSL_CERT_FILE and SSL_CERT_DIR itself; the trust
  // was chosen above (ChooseTrust).
  std::string load_dir;
  if (request.trust) {
    SetOption(handle, CURLOPT_CAINFO, OrNull(request.trust->file));
    // A directory OpenSSL cannot be given by path is loaded into the
    // context's store instead (PrepareTlsContext).
    const bool by_path = OpenSslLooksUpDirectories();
    SetOption(handle, CURLOPT_CAPATH,
              by_path ? OrNull(request.trust->dir) : nullptr);
    if (!by_path) load_dir = request.trust->dir;
    if (request.trust->system_store) {
      // CURLOPT_SSL_OPTIONS: the system's store (Windows'), added to
      // OpenSSL's.
      SetOption(handle, CURLOPT_SSL_OPTIONS, long{CURLSSLOPT_NATIVE_CA});
    }
  }
  const bool range = request.range_from.has_value();
  if (request.http) {
    const std::string bytes =
        range ? std::to_string(*request.range_from) + "-" : std::string();
    SetOption(handle, CURLOPT_RANGE, range ? bytes.c_str() : nullptr);
    headers_.reset();
    if (range && !request.if_range.empty()) {
      headers_.reset(curl_slist_append(
          nullptr, ("If-Range: " + request.if_range).c_str()));
      if (!headers_) throw std::bad_alloc();
    }
    SetOption(handle, CURLOPT_HTTPHEADER, headers_.get());
  } else {
    SetOption(handle, CURLOPT_RESUME_FROM_LARGE,
              static_cast<curl_off_t>(range ? *request.range_from : 0));
  }

  error_buffer_[0] = '\0';
  listener_ = &listener;
  failure_ = nullptr;
  stopped_ = false;
  pending_ = CURLE_OK;
  tls_ = TlsWatch();
  tls_.host = request.tls_host;
  tls_.authorities_dir = std::move(load_dir);
  if (curl_multi_add_handle(multi_.get(), handle) != CURLM_OK) {
    throw OutOfMemoryException("libcurl could not start the transfer.");
  }
  attached_ = true;
}

size_t CurlTransport::OnHeader(char* data, size_t size, size_t count,
                               void* self) {
  auto* transport = static_cast<CurlTransport*>(self);
  try {
    if (transport->listener_->OnHeadLine(TrimLineEnd(
            std::string_view(data, size * count))) == Intake::kStop) {
      // libcurl ends the transfer (CURLE_WRITE_ERROR) and lets the
      // connection go.
      transport->stopped_ = true;
      return 0;
    }
  } catch (...) {
    transport->failure_ = std::current_exception();
    return 0;
  }
  return size * count;
}

size_t CurlTransport::OnBody(char* data, size_t size, size_t count,
                             void* self) {
  auto* transport = static_cast<CurlTransport*>(self);
  try {
    switch (transport->listener_->OnBody(std::string_view(data, size * count),
                                         transport->Info())) {
      case Intake::kTaken:
        return size * count;
      case Intake::kPause:
        // libcurl keeps the piece and offers it again once unpaused.
        return CURL_WRITEFUNC_PAUSE;
      case Intake::kStop:
        transport->stopped_ = true;
        return 0;
    }
  } catch (...) {
    transport->failure_ = std::current_exception();
  }
  return 0;
}

int CurlTransport::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                              curl_off_t) {
  auto* transport = static_cast<CurlTransport*>(self);
  try {
    if (transport->listener_->OnTick(transport->Info())) return 0;
    transport->stopped_ = true;
  } catch (...) {
    transport->failure_ = std::current_exception();
  }
  return 1;
}

void CurlTransport::RethrowFailure() {
  if (!failure_) return;
  Detach();
  std::rethrow_exception(std::exchange(failure_, nullptr));
}

std::optional<AttemptReport> CurlTransport::Run(
    const std::function<bool()>& enough) {
  if (pending_ != CURLE_OK) return Report(pending_);
  CURLM* multi = multi_.get();
  for (;;) {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi, &running);
    RethrowFailure();
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) return Report(message->data.result);
    }
    if (enough()) return std::nullopt;
    // The progress callback asks as libcurl works; this asks however
    // libcurl schedules it.
    if (!listener_->OnTick(Info())) {
      stopped_ = true;
      return Report(CURLE_ABORTED_BY_CALLBACK);
    }
    if (code == CURLM_OK) {
      // Until the soonest of the listener's limits, one millisecond past
      // it so that it has run out; libcurl's own timers (curl_multi_timeout)
      // end the wait sooner by themselves (curl_multi_poll).
      const auto wait =
          std::min(kLongestPoll,
                   listener_->UntilDeadline() + std::chrono::milliseconds(1));
      code = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()),
                             nullptr);
    }
    if (code != CURLM_OK) {
      AttemptReport report = Report(CURLE_RECV_ERROR);
      report.outcome = Outcome::kOther;
      report.error_text = curl_multi_strerror(code);
      return report;
    }
  }
}

void CurlTransport::Resume() {
  const CURLcode unpaused = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
  RethrowFailure();
  if (unpaused != CURLE_OK) pending_ = unpaused;
}

AttemptInfo CurlTransport::Info() const {
  CURL* handle = easy_.get();
  AttemptInfo info;
  curl_off_t value = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &value) ==
      CURLE_OK) {
    info.content_length = value;
  }
  value = -1;
  if (curl_easy_getinfo(handle, CURLINFO_FILETIME_T, &value) == CURLE_OK) {
    info.file_time = value;
  }
  value = -1;
  if (curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &value) == CURLE_OK) {
    info.downloaded = value;
  }
  value = 0;
  curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &value);
  info.connected = value > 0;
  return info;
}

AttemptReport CurlTransport::Report(CURLcode result) {
  CURL* handle = easy_.get();
  AttemptReport report;
  report.outcome = stopped_ ? Outcome::kStopped : OutcomeOf(result);
  report.info = Info();
  const std::string_view text = TrimLineEnd(error_buffer_);
  report.error_text =
      text.empty() ? curl_easy_strerror(result) : std::string(text);
  long os_error = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_error);
  report.os_error = ErrnoOf(os_error);
  long verify_result = 0;
  curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verify_result);
  report.certificate = CertificateProblemOf(verify_result);
  report.certificate_code = verify_result;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &report.connect_status);
  report.close_notify = tls_.close_notify;
  report.subject_only = tls_.subject_only;
  Detach();
  return report;
}

void CurlTransport::Detach() {
  if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
  attached_ = false;
}

}  // namespace

std::unique_ptr<Transport> MakeCurlTransport(bool tls_now) {
  return std::make_unique<CurlTransport>(tls_now);
}

}  // namespace System::Net
