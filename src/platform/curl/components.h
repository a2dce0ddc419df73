// The libraries that carry a request under libcurl, as they name themselves
// at run time (a shared library may be newer than the one built against).
#ifndef URLCAT_PLATFORM_CURL_COMPONENTS_H_
#define URLCAT_PLATFORM_CURL_COMPONENTS_H_

#include <string>
#include <vector>

namespace System::Net {

/// A library and its version, as it reports it ("OpenSSL", "3.0.17").
struct Component {
  std::string name;
  std::string version;
  bool operator==(const Component&) const = default;
};

/// libcurl, then its TLS library and what it decodes and resolves with
/// (zlib, brotli, zstd, nghttp2, c-ares), each that this libcurl has.
std::vector<Component> CurlComponents();

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_CURL_COMPONENTS_H_
