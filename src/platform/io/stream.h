#ifndef URLCAT_PLATFORM_IO_STREAM_H_
#define URLCAT_PLATFORM_IO_STREAM_H_

#include <string_view>

namespace System::IO {

/// Takes a stream's bytes as they come.
class ByteSink {
 public:
  /// `piece` is valid only during the call.
  virtual void Take(std::string_view piece) = 0;

  /// The stream begins again from its first byte (a server sent the whole
  /// body again after a cut): everything taken so far is to be forgotten.
  virtual void Restart() = 0;

 protected:
  ~ByteSink() = default;
};

/// The bytes of a response body, as they arrive.
class Stream {
 public:
  virtual ~Stream() = default;

  /// Hands the next bytes of the stream to `sink`, in one or more pieces,
  /// waiting for them as long as the request's time limits allow. Returns
  /// false, having handed over nothing, once the stream is at its end.
  /// Throws WebException when the body fails to arrive whole (with the
  /// request's message for it), OutOfMemoryException when it grows past the
  /// request's limit, IOException when the stream was closed, and whatever
  /// `sink` throws.
  virtual bool Read(ByteSink& sink) = 0;

  /// Releases what the stream holds; the rest of the body is not received.
  /// Closing twice is harmless.
  virtual void Close() = 0;
};

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_STREAM_H_
