#include "platform/net/transfer.h"

#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "platform/exceptions.h"
#include "platform/net/failure_facts.h"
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
  head_ = ResponseHead();
  head_judged_ = false;
  sized_ = false;
  body_begun_ = false;
  paused_ = false;
  discard_ = false;
  started_ = false;
  close_notify = false;
  aborted_on_status = false;
  file_changed = false;
  last_reply.clear();
  timed_out.clear();
  timeout_facts = FailureFacts();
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
    // A new response begins.
    head_judged_ = false;
    discard_ = false;
  }
  ReadHeaderLine(line, head_);
  // Trailers after a chunked body end with a blank line too: a head is
  // judged once.
  if (line.empty() && head_.status >= 200 && !head_judged_) {
    head_judged_ = true;
    HeadComplete();
  }
}

void Transfer::HeadComplete() {
  started_ = true;
  last_data_ = Clock::now();
  if (body_.plan) {
    // A challenge that libcurl answers itself, with the credentials it was
    // given, is not the answer yet; if it is final, it fails as any error
    // status does.
    if (head_.status == 401 || head_.status == 407) return;
    // The answer to a request for the rest of the body, or for the whole
    // of it again.
    switch (JudgeResumeAnswer(head_, *body_.plan, body_.complete_length)) {
      case ResumeAnswer::kContinues:
        if (!body_.complete_length && head_.content_range) {
          body_.complete_length = head_.content_range->complete;
        }
        body_begun_ = true;
        return;
      case ResumeAnswer::kWhole:
        BeginBody();
        return;
      case ResumeAnswer::kRefused: {
        FailureFacts facts;
        facts.kind = FailureFacts::Kind::kResumeRefused;
        facts.host = host_;
        facts.status = head_.status;
        facts.reason = head_.reason;
        facts.received = static_cast<int64_t>(body_.plan->offset);
        if (head_.content_range) {
          const ContentRange& range = *head_.content_range;
          facts.detail = std::to_string(range.first) + "-" +
                         std::to_string(range.last) + "/" +
                         (range.complete ? std::to_string(*range.complete)
                                         : std::string("*"));
        }
        throw WebException(DescribeFailure(facts));
      }
    }
  }
  // A redirect that will be followed: its body is of no interest.
  discard_ = IsRedirectStatus(head_.status) && head_.has_location;
  // An error status may yet be answered by libcurl itself (a 401 with
  // credentials to give); its body, if it comes, says it was final.
  if (head_.status < 400 && !discard_) BeginBody();
}

void Transfer::BeginBody() {
  if (body_.plan) {
    // The whole body again, on a later attempt. Nothing was written, so
    // nothing is lost: the text held so far goes, and the body is taken
    // from its start.
    held.Clear();
    if (sink != nullptr) sink->Restart();
  }
  body_begun_ = true;
  body_.head = head_;
  body_.complete_length.reset();
  if (http_ && head_.status == 200) {
    body_.complete_length = head_.content_length;
  } else if (!http_) {
    curl_off_t length = -1;
    curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) body_.complete_length = static_cast<uint64_t>(length);
    curl_off_t time = -1;
    curl_easy_getinfo(handle_, CURLINFO_FILETIME_T, &time);
    body_.file_size = length;
    body_.file_time = time;
  }
  body_.taken = 0;
  body_.decoded = 0;
  body_.decoder.reset();
  if (http_) {
    try {
      body_.decoder = IO::Compression::MakeContentDecoder(head_.codings);
    } catch (const std::invalid_argument& unknown) {
      ThrowBadCoding(unknown.what());
    }
  }
}

bool Transfer::SameFile() const {
  curl_off_t length = -1;
  curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  curl_off_t time = -1;
  curl_easy_getinfo(handle_, CURLINFO_FILETIME_T, &time);
  // A resumed download's length is what is left after the offset.
  const int64_t size =
      length < 0 ? -1 : length + static_cast<int64_t>(body_.plan->offset);
  return size == body_.file_size && time == body_.file_time &&
         body_.file_time >= 0 && body_.file_size >= 0;
}

void Transfer::ThrowBadCoding(const std::string& coding) const {
  FailureFacts facts;
  facts.kind = FailureFacts::Kind::kBadCoding;
  facts.host = host_;
  facts.coding = coding;
  throw WebException(DescribeFailure(facts));
}

void Transfer::Forward(std::string_view piece) {
  if (piece.empty()) return;
  if (piece.size() > limits_.max_body.bytes - body_.decoded) {
    limits_.ThrowBodyTooLarge(0);
  }
  body_.decoded += piece.size();
  if (sink == nullptr) {
    held.Append(piece.data(), piece.size());
  } else {
    ++pieces_;
    sink->Take(piece);
  }
}

// Hands what a decoder yields on to the transfer.
class Transfer::Decoded final : public IO::ByteSink {
 public:
  explicit Decoded(Transfer& transfer) : transfer_(transfer) {}
  void Take(std::string_view piece) override { transfer_.Forward(piece); }
  void Restart() override {}

 private:
  Transfer& transfer_;
};

size_t Transfer::Body(const char* data, size_t n) {
  started_ = true;
  last_data_ = Clock::now();
  if (http_ && head_.status >= 400) {
    // The body of an error is not wanted: stop receiving it.
    aborted_on_status = true;
    return 0;
  }
  if (discard_) return n;
  if (!body_begun_) {
    // FTP: the file's first bytes (an HTTP body begins with its head). A
    // later attempt goes on only with the same file; otherwise the body
    // starts over (see CurlBodyStream).
    const bool goes_on = !http_ && body_.plan && body_.plan->range;
    if (goes_on && !SameFile()) {
      file_changed = true;
      return 0;
    }
    if (goes_on) {
      body_begun_ = true;
    } else {
      BeginBody();
    }
  }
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
  if (sink == nullptr && held.size() >= kHoldMost) {
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  body_.taken += n;
  const std::string_view piece(data, n);
  if (body_.decoder) {
    Decoded decoded(*this);
    if (!body_.decoder->Write(piece, decoded)) {
      ThrowBadCoding(body_.decoder->failed_coding());
    }
  } else {
    Forward(piece);
  }
  return n;
}

bool Transfer::CutByTlsEnd() const {
  return http_ && Net::CutByTlsEnd(head_, https_, close_notify);
}

FailureFacts Transfer::NoResponseFacts() const {
  FailureFacts facts;
  facts.host = host_;
  facts.port = port_;
  curl_off_t connected = 0;
  curl_easy_getinfo(handle_, CURLINFO_CONNECT_TIME_T, &connected);
  if (connected == 0) {
    NameProxy(proxy_, facts);
    facts.kind = FailureFacts::Kind::kConnect;
    facts.os_error = ETIMEDOUT;
  } else {
    facts.kind = FailureFacts::Kind::kNoResponse;
    facts.detail = Seconds(limits_.timeout);
  }
  return facts;
}

void Transfer::TimedOut(FailureFacts facts) {
  CountBody(Sight(), facts);
  timed_out = DescribeFailure(facts);
  timeout_facts = std::move(facts);
}

bool Transfer::CheckTimeLimits() {
  const auto now = Clock::now();
  if (!started_) {
    if (now - start_ >= limits_.timeout) {
      TimedOut(NoResponseFacts());
      return false;
    }
  } else if (now - last_data_ >= limits_.read_write_timeout) {
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kReadTimeout;
    facts.host = host_;
    facts.detail = Seconds(limits_.read_write_timeout);
    TimedOut(std::move(facts));
    return false;
  }
  return true;
}

std::string Transfer::FailureMessage(CURLcode result,
                                     const char* error_buffer) const {
  const std::string_view reply = last_reply;
  if (!reply.empty() && (reply[0] == '4' || reply[0] == '5')) {
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kFtpReply;
    facts.host = host_;
    facts.detail = std::string(reply);
    return DescribeFailure(facts);
  }
  // libcurl's connection time-out (CURLOPT_CONNECTTIMEOUT_MS) is the one
  // the progress callback keeps; whichever comes first, the words are the
  // same.
  if (result == CURLE_OPERATION_TIMEDOUT) {
    return DescribeFailure(NoResponseFacts());
  }
  return DescribeFailure(Facts(result, error_buffer));
}

TransferSight Transfer::Sight() const {
  TransferSight sight;
  sight.http = http_;
  sight.https = https_;
  sight.host = host_;
  sight.port = port_;
  sight.proxy = proxy_;
  sight.started = started_;
  sight.head = head_;
  sight.close_notify = close_notify;
  if (body_.plan || body_begun_) {
    sight.body_taken = static_cast<int64_t>(body_.taken);
    sight.body_length = body_.complete_length
                            ? static_cast<int64_t>(*body_.complete_length)
                            : -1;
  }
  return sight;
}

FailureFacts Transfer::Facts(CURLcode result, const char* error_buffer) const {
  TransferReport report;
  report.result = result;
  const std::string_view text = TrimLineEnd(error_buffer);
  report.error_text = text.empty() ? curl_easy_strerror(result) : text;
  long os_error = 0;
  curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &os_error);
  report.os_error = static_cast<int>(os_error);
  long verify = 0;
  curl_easy_getinfo(handle_, CURLINFO_SSL_VERIFYRESULT, &verify);
  report.verify_result = verify;
  curl_off_t downloaded = -1;
  curl_off_t length = -1;
  curl_easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
  curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  report.downloaded = downloaded;
  report.content_length = length;
  curl_easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &report.connect_status);
  return ClassifyFailure(report, Sight());
}

}  // namespace System::Net
