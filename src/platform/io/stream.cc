/*
 * Hands the held bytes over whole, until closing drops them.
 */
#include "platform/io/stream.h"

#include <utility>

#include "platform/exceptions.h"

namespace System::IO {

Buffer Stream::TakeRemaining() {
  if (closed_) throw IOException("Cannot read from a closed stream.");
  // Leaves a fresh buffer behind, so a second call does not repeat them.
  return std::exchange(bytes_, Buffer());
}

void Stream::Close() {
  closed_ = true;
  bytes_ = Buffer();
}

}  // namespace System::IO
