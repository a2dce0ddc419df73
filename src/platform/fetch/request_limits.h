// What a request allows its response: how long it may wait and how large a
// body it may hold.
#ifndef URLCAT_PLATFORM_FETCH_REQUEST_LIMITS_H_
#define URLCAT_PLATFORM_FETCH_REQUEST_LIMITS_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/facts/failure_facts.h"
#include "platform/memory/memory_budget.h"

namespace System::Net {

/// What a request allows its response: how long it may wait and how large
/// a body it may hold. The response keeps a copy.
struct RequestLimits {
  /// The longest wait from the start until the response begins (the
  /// headers, for HTTP), connecting and TLS included.
  std::chrono::milliseconds timeout{100'000};
  /// The longest wait for more body data once the response has begun.
  std::chrono::milliseconds read_write_timeout{300'000};
  /// The wait before the second of several attempts in a row that bring a
  /// body no further; each later one waits twice as long.
  std::chrono::milliseconds first_retry_wait{1'000};
  /// The largest body, and what set that limit.
  MemoryBudget max_body;
  /// Who holds the body, as messages name it: the product that the
  /// request's User-Agent names (ClientName).
  std::string client = kUnnamedClient;

  /// Throws the OutOfMemoryException for a body larger than max_body,
  /// naming what set the limit; `known_size` is the body's size where known
  /// up front, else 0.
  [[noreturn]] void ThrowBodyTooLarge(uint64_t known_size) const;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_REQUEST_LIMITS_H_
