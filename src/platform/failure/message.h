// A failed request described in the request facility's own words: what
// failed, where, and nothing the user cannot act on (no timings, no library
// versions). The same failure reads the same whatever libcurl and OpenSSL
// lie underneath: the words are made from facts (facts.h) alone. The words
// of an address the factory rejects live here too.
#ifndef URLCAT_PLATFORM_FAILURE_MESSAGE_H_
#define URLCAT_PLATFORM_FAILURE_MESSAGE_H_

#include <string>
#include <string_view>

#include "platform/facts/failure_facts.h"

namespace System::Net {

/// The one-line message for `facts`. Text that came from outside (host
/// names, reason phrases, details) is escaped.
std::string DescribeFailure(const FailureFacts& facts);

/// The product that a User-Agent names, as messages call the client:
/// "urlcat" of "urlcat/0.1.0 (extra)"; kUnnamedClient where there is none.
std::string ClientName(std::string_view user_agent);

/// "The remote server returned an error: (404) Not Found.", with `who` in
/// place of "remote server"; the standard reason phrase when `reason` is
/// empty.
std::string StatusMessage(std::string_view who, long status,
                          std::string_view reason);

/// The one-line message for an address the factory rejects, the address
/// redacted, escaped and quoted; `scheme` names the scheme for kScheme.
std::string DescribeBadAddress(AddressProblem problem, std::string_view address,
                               std::string_view scheme = {});

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FAILURE_MESSAGE_H_
