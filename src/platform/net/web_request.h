#ifndef URLCAT_PLATFORM_NET_WEB_REQUEST_H_
#define URLCAT_PLATFORM_NET_WEB_REQUEST_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/memory_limit.h"
#include "platform/net/web_response.h"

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

  virtual ~WebRequest() = default;

  /// Performs the request and reads the whole body. Throws WebException
  /// when the request cannot be completed (connection, protocol, an error
  /// status, a time limit, a body that breaks off);
  /// OutOfMemoryException when the body would exceed MaxBodyBytes.
  virtual std::unique_ptr<WebResponse> GetResponse() = 0;

  /// The longest wait from the start until the response begins (the
  /// headers, for HTTP), connecting and TLS included. Default 100 s.
  std::chrono::milliseconds Timeout() const { return timeout_; }
  void SetTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

  /// The longest wait for more body data once the response has begun.
  /// Default 300 s.
  std::chrono::milliseconds ReadWriteTimeout() const {
    return read_write_timeout_;
  }
  void SetReadWriteTimeout(std::chrono::milliseconds timeout) {
    read_write_timeout_ = timeout;
  }

  /// The largest body the request will hold. Default: half of the least of
  /// the machine's physical memory, the container's memory limit and the
  /// process's address space and data size limits (BodyMemoryBudget).
  uint64_t MaxBodyBytes() const { return max_body_.bytes; }
  void SetMaxBodyBytes(uint64_t bytes) {
    max_body_ = {bytes, "the limit set on the request"};
  }

  /// Throws the OutOfMemoryException for a body larger than MaxBodyBytes,
  /// naming what set the limit; `known_size` is the body's size where known
  /// up front, else 0.
  [[noreturn]] void ThrowBodyTooLarge(uint64_t known_size) const;

 protected:
  WebRequest();

 private:
  std::chrono::milliseconds timeout_{100'000};
  std::chrono::milliseconds read_write_timeout_{300'000};
  MemoryBudget max_body_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_WEB_REQUEST_H_
