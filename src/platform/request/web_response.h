#ifndef URLCAT_PLATFORM_REQUEST_WEB_RESPONSE_H_
#define URLCAT_PLATFORM_REQUEST_WEB_RESPONSE_H_

#include <memory>
#include <utility>

#include "platform/io/stream.h"

namespace System::Net {

/// The answer to a request, from the start of its body on.
class WebResponse {
 public:
  explicit WebResponse(std::unique_ptr<IO::Stream> body)
      : stream_(std::move(body)) {}

  /// The body as a stream of bytes, as they arrive. The stream belongs to
  /// the response.
  IO::Stream& GetResponseStream() { return *stream_; }

  /// Releases what the response holds, its body stream (and connection)
  /// included.
  void Close() { stream_->Close(); }

 private:
  std::unique_ptr<IO::Stream> stream_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_REQUEST_WEB_RESPONSE_H_
