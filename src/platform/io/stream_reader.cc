#include "platform/io/stream_reader.h"

#include "platform/exceptions.h"
#include "platform/text/utf.h"

namespace System::IO {

Text::String StreamReader::ReadToEnd() {
  if (stream_ == nullptr)
    throw IOException("Cannot read from a closed reader.");
  return Text::DecodeBody(stream_->TakeRemaining());
}

}  // namespace System::IO
