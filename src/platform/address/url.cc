#include "platform/address/url.h"

#include <algorithm>
#include <memory>

#include "platform/address/idn.h"
#include "platform/text/ascii.h"
#include "platform/text/escape.h"

namespace System::Net {

std::string SchemeList(std::string_view last) {
  std::string list;
  for (size_t i = 0; i < kSchemes.size(); ++i) {
    if (i > 0) {
      list += i + 1 == kSchemes.size() ? " " + std::string(last) + " " : ", ";
    }
    list += kSchemes[i];
  }
  return list;
}

UrlSyntax SplitUrl(std::string_view address) {
  UrlSyntax syntax;
  const size_t colon = address.find_first_of(":/?#");
  if (colon != std::string_view::npos && colon > 0 && address[colon] == ':') {
    syntax.scheme = address.substr(0, colon);
    address.remove_prefix(colon + 1);
  }
  if (address.substr(0, 2) == "//") {
    syntax.has_authority = true;
    address.remove_prefix(2);
    const size_t end = std::min(address.find_first_of("/?#"), address.size());
    syntax.authority = address.substr(0, end);
    address.remove_prefix(end);
  }
  syntax.rest = address;
  return syntax;
}

std::string RedactUserInfo(std::string_view address) {
  const UrlSyntax syntax = SplitUrl(address);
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

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  });
}

}  // namespace

std::string ToAsciiHost(const std::string& host) {
  if (IsAscii(host)) return host;
  return HostToAscii(host).value_or(host);
}

}  // namespace System::Net
