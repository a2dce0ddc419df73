#include "platform/address/local_path.h"

namespace System::Net {

bool IsOption(const std::string& address) {
  return !address.empty() && address[0] == '-';
}

std::optional<std::string> LocalPathOf(const std::string& address) {
  if (!address.empty() && address[0] == '/') return address;
  return std::nullopt;
}

}  // namespace System::Net
