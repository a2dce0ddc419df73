#ifndef URLCAT_PLATFORM_NET_WEB_RESPONSE_H_
#define URLCAT_PLATFORM_NET_WEB_RESPONSE_H_

#include "platform/buffer.h"
#include "platform/io/stream.h"

namespace System::Net {

/// The answer to a request: its whole body, already received.
class WebResponse {
 public:
  explicit WebResponse(Buffer body) : stream_(std::move(body)) {}

  /// The body as a stream of bytes. The stream belongs to the response.
  IO::Stream& GetResponseStream() { return stream_; }

  /// Releases what the response holds, its body stream included.
  void Close() { stream_.Close(); }

 private:
  IO::Stream stream_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_WEB_RESPONSE_H_
