// IP addresses written out, read as the system's own parser reads them.
#ifndef URLCAT_PLATFORM_ADDRESS_IP_LITERAL_H_
#define URLCAT_PLATFORM_ADDRESS_IP_LITERAL_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace System::Net {

/// The four bytes of a dotted IPv4 address ("192.0.2.1"); none for
/// anything else.
std::optional<std::array<uint8_t, 4>> ParseIpv4(const std::string& text);

/// The sixteen bytes of an IPv6 address without brackets ("::1"); none
/// for anything else.
std::optional<std::array<uint8_t, 16>> ParseIpv6(const std::string& text);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_ADDRESS_IP_LITERAL_H_
