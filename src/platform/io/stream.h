#ifndef URLCAT_PLATFORM_IO_STREAM_H_
#define URLCAT_PLATFORM_IO_STREAM_H_

#include "platform/buffer.h"

namespace System::IO {

/// The bytes of a response body. Requests in this layer read the whole body
/// before they hand out a response, so the stream holds it in memory; a
/// reader takes the bytes over instead of copying them.
class Stream {
 public:
  explicit Stream(Buffer bytes) : bytes_(std::move(bytes)) {}

  /// Hands over every byte not yet read; the stream is at its end after.
  /// Throws IOException when the stream was closed.
  Buffer TakeRemaining();

  /// Releases the bytes. Closing twice is harmless.
  void Close();

 private:
  Buffer bytes_;
  bool closed_ = false;
};

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_STREAM_H_
