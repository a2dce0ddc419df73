// A proxy's address read by libcurl's URL parser, the one that then
// connects to it, so that a message names the proxy that libcurl tried.
#include <curl/curl.h>

#include <new>

#include "platform/address/proxy.h"
#include "platform/address/url.h"
#include "platform/curl/handles.h"
#include "platform/text/ascii.h"

namespace System::Net {

ProxyEndpoint ProxyEndpointOf(const std::string& proxy) {
  const std::string address = ProxyAddress(proxy);
  ProxyEndpoint endpoint;
  UrlHandle url(curl_url());
  if (!url) throw std::bad_alloc();
  if (curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                   CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return endpoint;
  }
  GetUrlPart(url.get(), CURLUPART_HOST, 0, endpoint.host);
  if (!GetUrlPart(url.get(), CURLUPART_PORT, 0, endpoint.port)) {
    std::string scheme;
    GetUrlPart(url.get(), CURLUPART_SCHEME, 0, scheme);
    endpoint.port = Text::EqualsIgnoreCase(scheme, "https") ? "443" : "1080";
  }
  return endpoint;
}

}  // namespace System::Net
