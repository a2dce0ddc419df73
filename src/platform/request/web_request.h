#ifndef URLCAT_PLATFORM_REQUEST_WEB_REQUEST_H_
#define URLCAT_PLATFORM_REQUEST_WEB_REQUEST_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/curl/components.h"
#include "platform/fetch/request_limits.h"
#include "platform/request/web_response.h"

namespace System::Net {

/// A request for the resource at an address. Made by Create, performed once
/// by GetResponse.
class WebRequest {
 public:
  /// Makes the request that the address's scheme selects: http, https and
  /// ftp (carried by libcurl) or file; an absolute path ("/...") names a
  /// file. Throws UriFormatException for an empty, relative, scheme-less or
  /// malformed address, or a file address naming a host other than
  /// localhost; NotSupportedException for any other scheme. Neither is a
  /// WebException.
  static std::unique_ptr<WebRequest> Create(const std::string& address);

  /// The libraries requests are carried by, each with its version as it
  /// reports it: libcurl and what it speaks TLS, decodes and resolves
  /// with, then the parser of addresses ("ada").
  static std::vector<Component> Components();

  virtual ~WebRequest() = default;

  /// Performs the request up to the start of the response's body: for HTTP,
  /// until the final response's status and headers are known (redirects
  /// followed). The body then arrives through the response's stream.
  /// Throws WebException when the request cannot get that far
  /// (connection, protocol, an error status, a time limit);
  /// OutOfMemoryException when the body is known to exceed MaxBodyBytes.
  virtual std::unique_ptr<WebResponse> GetResponse() = 0;

  /// Sets the longest wait from the start until the response begins (the
  /// headers, for HTTP), connecting and TLS included. Default 100 s.
  void SetTimeout(std::chrono::milliseconds timeout) {
    limits_.timeout = timeout;
  }

  /// Sets the longest wait for more body data once the response has
  /// begun. Default 300 s.
  void SetReadWriteTimeout(std::chrono::milliseconds timeout) {
    limits_.read_write_timeout = timeout;
  }

  /// Sets the wait before the second of several attempts in a row that
  /// bring a body no further (each later one waits twice as long). Default
  /// 1 s.
  void SetFirstRetryWait(std::chrono::milliseconds wait) {
    limits_.first_retry_wait = wait;
  }

  /// The largest body the request will hold. Default: half of the least of
  /// the machine's physical memory, the container's memory limit and the
  /// process's address space and data size limits (BodyMemoryBudget).
  uint64_t MaxBodyBytes() const { return limits_.max_body.bytes; }
  void SetMaxBodyBytes(uint64_t bytes) {
    limits_.max_body = {bytes, "the limit set on the request"};
  }

  /// All of the above, as the response keeps them.
  const RequestLimits& Limits() const { return limits_; }

  /// The User-Agent an HTTP request sends ("urlcat/0.1.0"); none when
  /// empty, the default. Messages that say what the client accepts name
  /// the product it names.
  const std::string& UserAgent() const { return user_agent_; }
  void SetUserAgent(std::string agent);

 protected:
  WebRequest();

 private:
  RequestLimits limits_;
  std::string user_agent_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_REQUEST_WEB_REQUEST_H_
