#include "platform/trust/trust.h"

namespace System::Net {

// Windows keeps its trusted authorities in its certificate store, which
// libcurl reads into OpenSSL's; there is no file to find.
bool OpenSslLooksUpDirectories() { return false; }

std::optional<Trust> SystemTrust(std::string_view) {
  Trust trust;
  trust.system_store = true;
  return trust;
}

}  // namespace System::Net
