/*
 * Takes all that remains in the stream and decodes it at once; a null stream throws.
 */
#include "platform/stream_reader.h"

#include "platform/exceptions.h"

namespace System::IO {

String StreamReader::ReadToEnd() {
  if (stream_ == nullptr)
    throw IOException("Cannot read from a closed reader.");
  return Text::DecodeBody(stream_->TakeRemaining());
}

}  // namespace System::IO
