/*
 * Splits an address into a URL to request, an origin and credentials by way of libcurl's URL
 * parser. ParseTarget calls ParseUrl, which first has EncodeTypedCharacters escape what a person
 * may type but a URL may not hold.
 */
#include "platform/net/target.h"

#include <cctype>

namespace System::Net {

std::string EncodeTypedCharacters(std::string_view address) {
  // The authority, if any, runs from "//" after the scheme to the first
  // "/", "?" or "#".
  size_t start = 0;
  const size_t colon = address.find(':');
  if (colon != std::string_view::npos) {
    start = colon + 1;
    if (address.substr(start, 2) == "//") {
      start = address.find_first_of("/?#", start + 2);
      if (start == std::string_view::npos) return std::string(address);
    }
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded(address.substr(0, start));
  encoded.reserve(address.size());
  for (const char c : address.substr(start)) {
    // Where char is signed, bytes from 0x80 up are negative; unconverted, they would miss the test
    // and index kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte >= 0x80) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xf];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

CURLUcode ParseUrl(const std::string& address, UrlHandle& url) {
  url.reset(curl_url());
  if (!url) throw std::bad_alloc();
  return curl_url_set(url.get(), CURLUPART_URL,
                      EncodeTypedCharacters(address).c_str(),
                      CURLU_NON_SUPPORT_SCHEME);
}

bool ParseTarget(const std::string& address, Target& target) {
  UrlHandle url;
  if (ParseUrl(address, url) != CURLUE_OK) return false;
  CURLU* u = url.get();
  GetUrlPart(u, CURLUPART_SCHEME, 0, target.origin.scheme);
  GetUrlPart(u, CURLUPART_HOST, 0, target.host);
  target.origin.host = target.host;
  for (char& c : target.origin.host) c = static_cast<char>(std::tolower(c));
  GetUrlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT, target.origin.port);
  target.has_user = GetUrlPart(u, CURLUPART_USER, CURLU_URLDECODE, target.user);
  GetUrlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE, target.password);
  curl_url_set(u, CURLUPART_USER, nullptr, 0);
  curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
  return GetUrlPart(u, CURLUPART_URL, 0, target.url);
}

}  // namespace System::Net
