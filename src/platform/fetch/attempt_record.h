// What one attempt at a request saw, recorded once by the attempt: where
// it went, what answered, how far the body got. The failure's classifier
// and the judge of the attempt's end read it; neither keeps a copy of it.
#ifndef URLCAT_PLATFORM_FETCH_ATTEMPT_RECORD_H_
#define URLCAT_PLATFORM_FETCH_ATTEMPT_RECORD_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/address/proxy.h"
#include "platform/http/response_head.h"

namespace System::Net {

/// What an attempt saw, beside what the transport reported.
struct AttemptRecord {
  bool http = true;
  bool https = false;
  std::string host;  // as the address has it
  std::string port;
  std::optional<ProxyEndpoint> proxy;
  /// The server began to answer (a head, or body bytes).
  bool started = false;
  /// HTTP: the last head, the final one once the attempt has ended.
  ResponseHead head;
  /// The TLS peer ended with close_notify (known once the attempt ended).
  bool close_notify = false;
  /// The body had begun, on this attempt or an earlier one.
  bool body_begun = false;
  /// This attempt is not the first at the body (it asked again after a
  /// cut).
  bool later = false;
  /// For a body that had begun: how much of the whole arrived, and its
  /// length where known (otherwise -1), across attempts.
  std::optional<int64_t> body_taken;
  int64_t body_length = -1;
  /// The content coding that did not come to its end; empty when none.
  std::string unfinished_coding;
  /// FTP: the server's last reply line; on a later attempt, whether
  /// another file stands at the address.
  std::string ftp_reply;
  bool file_changed = false;
  /// The longest wait for a response, named when none came in time.
  std::chrono::milliseconds timeout{0};
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_ATTEMPT_RECORD_H_
