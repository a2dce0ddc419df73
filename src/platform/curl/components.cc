#include "platform/curl/components.h"

#include <curl/curl.h>

#include <string_view>

namespace System::Net {
namespace {

// "OpenSSL/3.0.17" as {"OpenSSL", "3.0.17"}; a name without a version
// ("Schannel") as it is, and a version without a name ("1.0.9") as that.
Component Split(std::string_view named) {
  const size_t slash = named.find('/');
  if (slash == std::string_view::npos) {
    if (!named.empty() && named[0] >= '0' && named[0] <= '9') {
      return {"", std::string(named)};
    }
    return {std::string(named), ""};
  }
  return {std::string(named.substr(0, slash)),
          std::string(named.substr(slash + 1))};
}

}  // namespace

std::vector<Component> CurlComponents() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  std::vector<Component> found = {{"libcurl", info->version}};
  if (info->ssl_version != nullptr && *info->ssl_version != '\0') {
    // Several backends, when libcurl was built with them: "OpenSSL/3.0.17
    // Schannel"; each is a component.
    std::string_view all = info->ssl_version;
    while (!all.empty()) {
      const size_t space = all.find(' ');
      found.push_back(Split(all.substr(0, space)));
      all = space == std::string_view::npos ? "" : all.substr(space + 1);
    }
  }
  if (info->libz_version != nullptr) {
    found.push_back({"zlib", info->libz_version});
  }
  // "1.0.9" from libcurl 7, "brotli/1.1.0" from libcurl 8.
  if (info->age >= CURLVERSION_FIFTH && info->brotli_version != nullptr) {
    found.push_back({"brotli", Split(info->brotli_version).version});
  }
  if (info->age >= CURLVERSION_EIGHTH && info->zstd_version != nullptr) {
    found.push_back({"zstd", Split(info->zstd_version).version});
  }
  if (info->age >= CURLVERSION_SIXTH && info->nghttp2_version != nullptr) {
    found.push_back({"nghttp2", info->nghttp2_version});
  }
  if (info->ares != nullptr) found.push_back({"c-ares", info->ares});
  return found;
}

}  // namespace System::Net
