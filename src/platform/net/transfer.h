// One libcurl transfer's shared state: the callbacks that receive headers
// and body, the response they describe, and the request's time limits.
#ifndef URLCAT_PLATFORM_NET_TRANSFER_H_
#define URLCAT_PLATFORM_NET_TRANSFER_H_

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/buffer.h"
#include "platform/compression/content_decoder.h"
#include "platform/io/stream.h"
#include "platform/net/failure_facts.h"
#include "platform/net/failure_message.h"
#include "platform/net/proxy.h"
#include "platform/net/response_head.h"
#include "platform/net/resume.h"
#include "platform/net/url.h"
#include "platform/net/web_request.h"

namespace System::Net {

/// The final response's body across the attempts at it: what was taken,
/// and the decoder it goes through, which outlive each transfer.
struct BodyState {
  /// The head of the response whose body is being taken: a request for
  /// the rest is made under its validators.
  ResponseHead head;
  /// The whole body's length as sent, where known.
  std::optional<uint64_t> complete_length;
  /// The body's bytes as sent that were taken: where the rest begins.
  uint64_t taken = 0;
  /// Bytes handed on once decoded, for the memory limit.
  uint64_t decoded = 0;
  /// Undoes the content codings; none where there are none.
  std::unique_ptr<IO::Compression::ContentDecoder> decoder;
  /// The current attempt's request, when it is not the first.
  std::optional<ResumePlan> plan;
  /// FTP: the file's size and modification time as the first attempt saw
  /// them (-1 where the server did not say).
  int64_t file_size = -1;
  int64_t file_time = -1;
};

/// Everything one transfer's callbacks share. No exception may cross back
/// into libcurl: a callback stores it in `failure` and makes libcurl stop;
/// the caller rethrows it once libcurl has returned.
///
/// The final response's body goes to `sink` as it arrives, its content
/// codings undone here (libcurl's own decoding is off, so that a body
/// fetched on after a cut goes on through the same decoder). What arrives
/// while there is no sink (in the round in which the body begins) is held
/// in `held` until there is; past kHoldMost bytes the transfer is paused
/// instead (CURL_WRITEFUNC_PAUSE), and libcurl keeps the piece it offered
/// until it is unpaused.
class Transfer {
 public:
  /// `http` says whether headers are HTTP's (otherwise they are FTP
  /// replies).
  Transfer(CURL* handle, bool http, const RequestLimits& limits,
           BodyState& body)
      : handle_(handle), http_(http), limits_(limits), body_(body) {}

  /// Readies the state for the next response.
  /// `hop` is what is requested, `proxy` where it goes through, if
  /// anywhere; both name the other end in messages.
  void Begin(const Target& hop, std::optional<ProxyEndpoint> proxy);

  /// The current HTTP response's head.
  const ResponseHead& head() const { return head_; }

  /// Whether the response whose body is wanted has begun: for HTTP, a
  /// final status below 400 whose headers have all arrived, and which is
  /// not a redirect to follow; for any protocol, a first piece of body.
  bool body_begun() const { return body_begun_; }

  /// Whether the time limits still hold; when one ran out, false, with
  /// `timed_out` saying which. libcurl asks through OnProgress; whoever
  /// waits on the transfer may ask too.
  bool CheckTimeLimits();

  /// Whether the body callback paused the transfer (see above).
  bool paused() const { return paused_; }
  void set_unpaused() { paused_ = false; }

  /// How many pieces of body went to a sink, over every attempt.
  uint64_t pieces() const { return pieces_; }

  /// Throws the WebException for a body whose `coding` cannot be decoded.
  [[noreturn]] void ThrowBadCoding(const std::string& coding) const;

  /// Whether the current response's body, though libcurl took it as
  /// whole, was cut: see failure_facts' CutByTlsEnd.
  bool CutByTlsEnd() const;

  /// The message for a failed curl_easy_perform: the FTP server's own
  /// refusal where there was one, otherwise failure_message's words for what
  /// libcurl reports (see Facts).
  std::string FailureMessage(CURLcode result, const char* error_buffer) const;

  /// What libcurl's `result` and the transfer's state say went wrong (see
  /// ClassifyFailure); for a body that had begun, with how much of it
  /// arrived in all.
  FailureFacts Facts(CURLcode result, const char* error_buffer) const;

  /// CURLOPT_HEADERFUNCTION, CURLOPT_WRITEFUNCTION and
  /// CURLOPT_XFERINFOFUNCTION; their data pointer is the Transfer.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                        curl_off_t);

  IO::ByteSink* sink = nullptr;  // where the body goes, when anywhere
  Buffer held;                   // body that came while there was no sink
  std::string last_reply;        // the last FTP reply line
  bool aborted_on_status = false;
  // FTP, on a later attempt: the file is not the one the body began from.
  bool file_changed = false;
  std::string timed_out;       // what ran out of time, when something did
  FailureFacts timeout_facts;  // the same, as facts
  std::exception_ptr failure;
  // Set by the TLS layer when the server's close_notify alert is read (see
  // WatchForCloseNotify).
  bool close_notify = false;

 private:
  using Clock = std::chrono::steady_clock;
  class Decoded;

  void Header(std::string_view line);
  size_t Body(const char* data, size_t n);
  // The head of a final response is in: judges it, and begins its body.
  void HeadComplete();
  // Takes the body from its first byte (again, after a cut, when the
  // server sent it whole, dropping what was held and taken), with a
  // decoder for its codings.
  void BeginBody();
  // FTP, on a later attempt: whether the file is the one the first
  // attempt began, by its size and modification time.
  bool SameFile() const;
  // Hands decoded body on, within the memory limit.
  void Forward(std::string_view piece);
  // What a request that got no response in time ran into: the connection,
  // if it was never made, or the server.
  FailureFacts NoResponseFacts() const;
  // Records a time limit that ran out.
  void TimedOut(FailureFacts facts);
  // What the transfer saw, for ClassifyFailure.
  TransferSight Sight() const;

  CURL* handle_;
  bool http_;
  const RequestLimits limits_;
  BodyState& body_;
  std::string host_;  // as the address has it
  std::string port_;
  bool https_ = false;
  std::optional<ProxyEndpoint> proxy_;
  ResponseHead head_;
  bool head_judged_ = false;
  bool sized_ = false;
  bool body_begun_ = false;
  bool paused_ = false;
  uint64_t pieces_ = 0;
  bool discard_ = false;
  bool started_ = false;
  Clock::time_point start_;
  Clock::time_point last_data_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_TRANSFER_H_
