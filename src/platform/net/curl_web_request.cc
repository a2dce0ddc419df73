#include "platform/net/curl_web_request.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/exceptions.h"
#include "platform/net/close_notify.h"
#include "platform/net/curl_handles.h"
#include "platform/net/failure_message.h"
#include "platform/net/proxy.h"
#include "platform/net/redirect_rule.h"
#include "platform/net/resume.h"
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
    // locale. The addresses urlcat requests reach libcurl in ASCII
    // (ToAsciiHost); this is for a proxy's name.
    setlocale(LC_CTYPE, "C.UTF-8");
    // OpenSSL frees everything it holds when the process exits, an eighth
    // of a small fetch's instructions; the kernel does that anyway.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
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

// A response from libcurl, from the request up to the end of its body,
// fetched on after a cut for as long as attempts make progress (see
// resume.h). It owns the transfer: the handles, their shared state and the
// error buffer, which libcurl holds pointers to, so it never moves.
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
  // How a transfer ended, when it did not fail for good.
  enum class HopEnd { kWhole, kRedirect, kCut };

  void SetOptions();
  void BeginHop();
  // Lets libcurl work until the transfer ends (true, with its `result`) or
  // `enough` holds (false). Throws what a callback caught, and a time limit
  // run out before the body.
  template <typename Enough>
  bool Pump(Enough enough, CURLcode& result);
  // Lets transfers run until `enough` holds, following redirects and
  // fetching on after cuts; false once the body has ended.
  template <typename Enough>
  bool Run(Enough enough);
  // Judges a transfer that ended: throws its failure, or the error status;
  // says whether the body is whole, a redirect is to be followed (with
  // hop_ moved on to it), or the body broke off (with last_cut_ saying
  // how).
  HopEnd EndHop(CURLcode result);
  // After a cut: waits as the attempts allow and begins the next one, or
  // throws the last cut's failure when they have run out.
  void NextAttempt();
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
  SlistHandle headers_;
  bool attached_ = false;
  BodyState body_;
  AttemptBudget budget_;
  FailureFacts last_cut_;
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
      budget_(limits.first_retry_wait),
      transfer_(easy_.get(), http_, limits_, body_) {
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
  // The codings are undone by the transfer, not by libcurl, so that a body
  // fetched on after a cut goes on through the same decoder.
  SetOption(handle, CURLOPT_ACCEPT_ENCODING,
            std::string(IO::Compression::kAcceptedCodings).c_str());
  SetOption(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  // FTP: the file's modification time (MDTM), by which a later attempt
  // knows it is the same file (CURLOPT_FILETIME).
  if (!http_) SetOption(handle, CURLOPT_FILETIME, 1L);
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
  if (const std::optional<Trust> trust = ChooseTrust(
          std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"))) {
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

  // A later attempt at a body asks for the rest of it where it may.
  const ResumePlan* plan = body_.plan ? &*body_.plan : nullptr;
  const bool range = plan != nullptr && plan->range;
  if (http_) {
    const std::string bytes =
        range ? std::to_string(plan->offset) + "-" : std::string();
    SetOption(handle, CURLOPT_RANGE, range ? bytes.c_str() : nullptr);
    headers_.reset();
    if (range) {
      headers_.reset(
          curl_slist_append(nullptr, ("If-Range: " + plan->if_range).c_str()));
      if (!headers_) throw std::bad_alloc();
    }
    SetOption(handle, CURLOPT_HTTPHEADER, headers_.get());
  } else {
    SetOption(handle, CURLOPT_RESUME_FROM_LARGE,
              static_cast<curl_off_t>(range ? plan->offset : 0));
  }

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
    if (!transfer_.CheckTimeLimits()) {
      // EndHop judges it: a body that stalled is fetched on.
      result = CURLE_OPERATION_TIMEDOUT;
      return true;
    }
    if (code == CURLM_OK) {
      code = curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    if (code != CURLM_OK) {
      throw WebException("The request to " + Text::EscapeControls(hop_.host) +
                         " failed: " + curl_multi_strerror(code));
    }
  }
}

template <typename Enough>
bool CurlBodyStream::Run(Enough enough) {
  for (;;) {
    CURLcode result = CURLE_OK;
    if (!Pump(enough, result)) return true;
    Detach();
    switch (EndHop(result)) {
      case HopEnd::kWhole:
        ended_ = true;
        return false;
      case HopEnd::kRedirect:
        BeginHop();
        break;
      case HopEnd::kCut:
        NextAttempt();
        break;
    }
  }
}

void CurlBodyStream::NextAttempt() {
  const std::optional<std::chrono::milliseconds> wait =
      budget_.AfterCut(body_.taken);
  if (!wait) {
    FailureFacts facts = last_cut_;
    facts.attempts = budget_.attempts();
    throw WebException(DescribeFailure(facts));
  }
  std::this_thread::sleep_for(*wait);
  // The rest, under the validators of the response whose body this is;
  // or, FTP, the rest of the same file.
  if (http_) {
    body_.plan = PlanResume(body_.head, body_.taken);
  } else {
    ResumePlan plan;
    plan.range = body_.taken > 0 && body_.file_size >= 0 &&
                 body_.file_time >= 0 && !transfer_.file_changed;
    plan.offset = plan.range ? body_.taken : 0;
    body_.plan = plan;
  }
  BeginHop();
}

void CurlBodyStream::Start() {
  BeginHop();
  Run([this] { return transfer_.body_begun(); });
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
  Run([&] { return transfer_.pieces() > before; });
  return transfer_.pieces() > before;
}

void CurlBodyStream::Close() {
  Detach();
  easy_.reset();
  multi_.reset();
  closed_ = true;
}

CurlBodyStream::HopEnd CurlBodyStream::EndHop(CURLcode result) {
  if (transfer_.failure) std::rethrow_exception(transfer_.failure);
  const bool begun = transfer_.body_begun() || body_.plan.has_value();
  const bool later = body_.plan.has_value();
  if (transfer_.file_changed) {
    // FTP: another file stands at the address now; it is taken whole.
    last_cut_ = transfer_.Facts(CURLE_PARTIAL_FILE, error_buffer_);
    return HopEnd::kCut;
  }
  if (!transfer_.timed_out.empty()) {
    if (WorthAnotherAttempt(transfer_.timeout_facts, begun, later)) {
      last_cut_ = transfer_.timeout_facts;
      return HopEnd::kCut;
    }
    throw WebException(transfer_.timed_out);
  }
  if (result != CURLE_OK &&
      !(result == CURLE_WRITE_ERROR && transfer_.aborted_on_status)) {
    const FailureFacts facts = transfer_.Facts(result, error_buffer_);
    // An FTP server's permanent refusal (5xx) stands; a transient one
    // (426, a transfer aborted) does not.
    if (WorthAnotherAttempt(facts, begun, later) &&
        transfer_.last_reply.compare(0, 1, "5") != 0) {
      last_cut_ = facts;
      return HopEnd::kCut;
    }
    throw WebException(transfer_.FailureMessage(result, error_buffer_));
  }
  if (!http_) return HopEnd::kWhole;

  const ResponseHead& head = transfer_.head();
  if (head.status >= 400) {
    throw WebException(
        StatusMessage("remote server", head.status, head.reason));
  }
  if (!IsRedirectStatus(head.status) || !head.has_location || later) {
    // libcurl accepts a TLS connection that just ends, for the sake of
    // careless servers; a body that only the end delimits could then be
    // any part of itself.
    if (transfer_.CutByTlsEnd()) {
      last_cut_ = transfer_.Facts(CURLE_OK, error_buffer_);
      last_cut_.kind = FailureFacts::Kind::kTlsCut;
      return HopEnd::kCut;
    }
    if (body_.decoder && body_.taken > 0 && !body_.decoder->Finished()) {
      transfer_.ThrowBadCoding(body_.decoder->failed_coding());
    }
    return HopEnd::kWhole;
  }

  char* location = nullptr;
  curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location);
  Target next;
  if (location == nullptr || !ParseTarget(location, next)) {
    throw WebException("The server redirected (" + std::to_string(head.status) +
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
  return HopEnd::kRedirect;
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
