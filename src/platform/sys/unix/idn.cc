// International host names by libidn2, as libcurl converts them on Linux.
#include "platform/address/idn.h"

#include <idn2.h>

#include <memory>

namespace System::Net {

std::optional<std::string> HostToAscii(const std::string& host) {
  // IDNA2008 with UTS #46 mapping, falling back to the transitional
  // processing of IDNA2003 for what 2008 disallows: libcurl's choice.
  char* converted = nullptr;
  auto lookup = [&](int flags) {
    return idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()),
                          reinterpret_cast<uint8_t**>(&converted), flags);
  };
  int result = lookup(IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (result == IDN2_DISALLOWED) result = lookup(IDN2_TRANSITIONAL);
  const std::unique_ptr<char, decltype(&idn2_free)> owned(converted,
                                                          &idn2_free);
  if (result != IDN2_OK) return std::nullopt;
  return std::string(converted);
}

}  // namespace System::Net
