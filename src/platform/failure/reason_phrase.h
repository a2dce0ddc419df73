#ifndef URLCAT_PLATFORM_FAILURE_REASON_PHRASE_H_
#define URLCAT_PLATFORM_FAILURE_REASON_PHRASE_H_

#include <string_view>

namespace System::Net {

/// The standard reason phrase of an HTTP status (RFC 9110 and its
/// companions), for HTTP/2 and HTTP/3, which send none; "Unknown" for a
/// status without one.
std::string_view ReasonPhrase(long status);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FAILURE_REASON_PHRASE_H_
