#include "platform/net/url.h"

#include <algorithm>

#include "platform/net/strings.h"
#include "platform/text/escape.h"

namespace System::Net {

UrlSyntax SplitUrl(std::string_view address) {
  UrlSyntax syntax;
  // Whichever delimiter comes first decides: in "dir/a:b" the slash precedes the colon, so there
  // is no scheme.
  const size_t colon = address.find_first_of(":/?#");
  if (colon != std::string_view::npos && colon > 0 && address[colon] == ':') {
    syntax.scheme = address.substr(0, colon);
    address.remove_prefix(colon + 1);
  }
  if (address.substr(0, 2) == "//") {
    syntax.has_authority = true;
    address.remove_prefix(2);
    // Without a delimiter find_first_of gives npos, which min turns into the whole remainder.
    const size_t end = std::min(address.find_first_of("/?#"), address.size());
    syntax.authority = address.substr(0, end);
    address.remove_prefix(end);
  }
  syntax.rest = address;
  return syntax;
}

std::string RedactUserInfo(std::string_view address) {
  const UrlSyntax syntax = SplitUrl(address);
  // The last '@' is taken, so a password that itself contains one is hidden whole.
  const size_t at = syntax.authority.rfind('@');
  if (!syntax.has_authority || at == std::string_view::npos) {
    return std::string(address);
  }
  const size_t authority =
      static_cast<size_t>(syntax.authority.data() - address.data());
  std::string out(address.substr(0, authority));
  out += "***";
  out += address.substr(authority + at);
  return out;
}

std::string QuoteAddress(std::string_view address) {
  return "'" + Text::EscapeControls(RedactUserInfo(address)) + "'";
}

std::string EncodeTypedCharacters(std::string_view address) {
  // The scheme and the authority stay as they are.
  const std::string_view rest = SplitUrl(address).rest;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded(address.substr(0, address.size() - rest.size()));
  encoded.reserve(address.size());
  for (const char c : rest) {
    const auto byte = static_cast<unsigned char>(c);
    // '%' passes through, so existing escapes are not escaped twice; a space becomes "%20".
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
  target.origin.host = ToLowerAscii(target.host);
  GetUrlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT, target.origin.port);
  target.has_user = GetUrlPart(u, CURLUPART_USER, CURLU_URLDECODE, target.user);
  GetUrlPart(u, CURLUPART_PASSWORD, CURLU_URLDECODE, target.password);
  curl_url_set(u, CURLUPART_USER, nullptr, 0);
  curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
  return GetUrlPart(u, CURLUPART_URL, 0, target.url);
}

}  // namespace System::Net
