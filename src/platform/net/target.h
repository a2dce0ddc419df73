#ifndef URLCAT_PLATFORM_NET_TARGET_H_
#define URLCAT_PLATFORM_NET_TARGET_H_

#include <string>

namespace System::Net {

/// Where credentials may go: libcurl's own rule for them is the same
/// scheme, host and port. Scheme and host are in lower case; the port is
/// always there, the scheme's default when the address names none.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

/// An address split into what to request (without credentials), its origin
/// and the credentials it carried.
struct Target {
  std::string url;
  Origin origin;
  bool has_user = false;
  std::string user;
  std::string password;
};

/// Splits `address`, an absolute URL of any scheme. Returns false when it
/// cannot be parsed.
bool ParseTarget(const std::string& address, Target& target);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_TARGET_H_
