#include "platform/fetch/request_limits.h"

#include <string>

#include "platform/base/exceptions.h"

namespace System::Net {

void RequestLimits::ThrowBodyTooLarge(uint64_t known_size) const {
  std::string size =
      known_size > 0 ? std::to_string(known_size) + " bytes" : "more";
  throw OutOfMemoryException(
      "The body needs " + size + " and " + client + " holds at most " +
      std::to_string(max_body.bytes) + " bytes (" + max_body.reason + ").");
}

}  // namespace System::Net
