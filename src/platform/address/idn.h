// International host names in their ASCII form, by the system's own
// conversion.
#ifndef URLCAT_PLATFORM_ADDRESS_IDN_H_
#define URLCAT_PLATFORM_ADDRESS_IDN_H_

#include <optional>
#include <string>

namespace System::Net {

/// The ASCII form ("xn--...") of `host`, a UTF-8 host name: by libidn2 on
/// Linux, as libcurl converts it there, and by Windows' IdnToAscii on
/// Windows. None when the name cannot be converted.
std::optional<std::string> HostToAscii(const std::string& host);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_ADDRESS_IDN_H_
