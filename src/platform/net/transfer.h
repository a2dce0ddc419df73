// One libcurl transfer's shared state: the callbacks that receive headers
// and body, the response they describe, and the request's time limits.
#ifndef URLCAT_PLATFORM_NET_TRANSFER_H_
#define URLCAT_PLATFORM_NET_TRANSFER_H_

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/buffer.h"
#include "platform/io/stream.h"
#include "platform/net/failure_message.h"
#include "platform/net/proxy.h"
#include "platform/net/url.h"
#include "platform/net/web_request.h"

namespace System::Net {

/// Everything one transfer's callbacks share. No exception may cross back
/// into libcurl: a callback stores it in `failure` and makes libcurl stop;
/// the caller rethrows it once libcurl has returned.
///
/// The final response's body goes to `sink` as it arrives. What arrives
/// while there is none (in the round in which the body begins) is held in
/// `held` until there is; past kHoldMost bytes the transfer is paused
/// instead (CURL_WRITEFUNC_PAUSE), and libcurl keeps the piece it offered
/// until it is unpaused. Not with a content coding: libcurl would keep all
/// that the rest of the round decodes, and refuses past a fixed amount,
/// which a compressed body can pass in one round.
class Transfer {
 public:
  /// `http` says whether headers are HTTP's (otherwise they are FTP
  /// replies).
  Transfer(CURL* handle, bool http, const RequestLimits& limits)
      : handle_(handle), http_(http), limits_(limits) {}

  /// Readies the state for the next response.
  /// `hop` is what is requested, `proxy` where it goes through, if
  /// anywhere; both name the other end in messages.
  void Begin(const Target& hop, std::optional<ProxyEndpoint> proxy);

  /// Whether the current HTTP response carries a non-empty Location.
  bool has_location() const { return has_location_; }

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

  /// How many pieces of body went to a sink.
  uint64_t pieces() const { return pieces_; }

  /// Whether the current HTTP response's body ends only where the
  /// connection ends: HTTP/1 with neither Content-Length nor chunked
  /// coding, and a status that has a body. Such a body cut short looks
  /// whole, unless TLS says otherwise (see close_notify).
  bool DelimitedByClose() const;

  /// The message for a failed curl_easy_perform: the FTP server's own
  /// refusal where there was one, otherwise failure_message's words for what
  /// libcurl reports (see Facts).
  std::string FailureMessage(CURLcode result, const char* error_buffer) const;

  /// What libcurl's `result` and the transfer's state say went wrong.
  /// libcurl's codes and texts differ between its versions (and OpenSSL's),
  /// so the kind is told from the code, errno, the certificate check's
  /// result and what the headers said, not from the text.
  FailureFacts Facts(CURLcode result, const char* error_buffer) const;

  /// CURLOPT_HEADERFUNCTION, CURLOPT_WRITEFUNCTION and
  /// CURLOPT_XFERINFOFUNCTION; their data pointer is the Transfer.
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t,
                        curl_off_t);

  IO::ByteSink* sink = nullptr;  // where the body goes, when anywhere
  Buffer held;                   // body that came while there was no sink
  long status = 0;
  std::string reason;
  std::string last_reply;  // the last FTP reply line
  bool aborted_on_status = false;
  std::string timed_out;  // what ran out of time, when something did
  std::exception_ptr failure;
  // Set by the TLS layer when the server's close_notify alert is read (see
  // WatchForCloseNotify).
  bool close_notify = false;

 private:
  using Clock = std::chrono::steady_clock;

  void Header(std::string_view line);
  size_t Body(const char* data, size_t n);
  // What a request that got no response in time ran into: the connection,
  // if it was never made, or the server.
  std::string NoResponseMessage() const;
  // Makes `facts` name the proxy, when there is one, for failures that only
  // the proxy can meet (resolving, connecting).
  void NameProxy(FailureFacts& facts) const;

  CURL* handle_;
  bool http_;
  const RequestLimits limits_;
  std::string host_;  // as the address has it
  std::string port_;
  bool https_ = false;
  std::optional<ProxyEndpoint> proxy_;
  bool chunked_ = false;
  std::string coding_;  // the last content coding the response names
  bool sized_ = false;
  bool has_location_ = false;
  bool framed_ = false;  // by HTTP/2 or later, a length or chunked coding
  bool body_begun_ = false;
  bool paused_ = false;
  uint64_t received_ = 0;  // body bytes taken
  uint64_t pieces_ = 0;
  bool discard_ = false;
  bool started_ = false;
  Clock::time_point start_;
  Clock::time_point last_data_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_TRANSFER_H_
