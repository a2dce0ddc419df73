#ifndef URLCAT_PLATFORM_IO_STREAM_READER_H_
#define URLCAT_PLATFORM_IO_STREAM_READER_H_

#include "platform/io/stream.h"
#include "platform/text/encoding.h"
#include "platform/text/string.h"

namespace System::IO {

/// Reads a stream's bytes as text.
class StreamReader {
 public:
  /// Reads `stream`, which must outlive the reader, as UTF-8, the one
  /// encoding there is; a byte-order mark at the start of the stream
  /// selects UTF-16 instead (see Text::BodyDecoder).
  StreamReader(Stream& stream, const Text::Encoding& /*utf8*/)
      : stream_(&stream) {}

  /// All remaining bytes of the stream as one text, decoded as they arrive;
  /// bad bytes become U+FFFD. Throws IOException when the reader or stream
  /// was closed, and what the stream's Read throws.
  Text::String ReadToEnd();

  /// Reads all remaining bytes of the stream as ReadToEnd does, with every
  /// failure it would have, but keeps nothing of them: for a text that
  /// nobody can ever see.
  void DiscardToEnd();

  /// Lets go of the stream. Closing twice is harmless.
  void Close() { stream_ = nullptr; }

 private:
  Stream* stream_;
};

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_STREAM_READER_H_
