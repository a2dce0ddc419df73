#include "platform/net/target.h"

#include <cctype>

#include "platform/net/curl_handles.h"

namespace System::Net {

bool ParseTarget(const std::string& address, Target& target) {
  UrlHandle url;
  if (ParseUrl(address, url) != CURLUE_OK) return false;
  CURLU* u = url.get();
  GetUrlPart(u, CURLUPART_SCHEME, 0, target.origin.scheme);
  GetUrlPart(u, CURLUPART_HOST, 0, target.origin.host);
  for (char& c : target.origin.host) c = static_cast<char>(std::tolower(c));
  GetUrlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT, target.origin.port);
  target.has_user = GetUrlPart(u, CURLUPART_USER, CURLU_URLDECODE, target.user);
  GetUrlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE, target.password);
  curl_url_set(u, CURLUPART_USER, nullptr, 0);
  curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
  return GetUrlPart(u, CURLUPART_URL, 0, target.url);
}

}  // namespace System::Net
