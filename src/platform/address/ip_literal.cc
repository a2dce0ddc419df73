// IP literals read by the rules of the system's own inet_pton (glibc's and
// Windows' agree on these): four decimal parts without leading zeros for
// IPv4; for IPv6, eight groups of up to four hex digits, one "::" for at
// least one group of zeros, and an IPv4 address in the last 32 bits.
#include "platform/address/ip_literal.h"

#include <algorithm>

#include "platform/text/ascii.h"

namespace System::Net {
namespace {

int HexValue(char c) {
  if (Text::IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::array<uint8_t, 4>> ParseIpv4(const std::string& text) {
  std::array<uint8_t, 4> bytes{};
  size_t at = 0;
  for (size_t part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    const size_t start = at;
    unsigned value = 0;
    while (at < text.size() && Text::IsAsciiDigit(text[at])) {
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      if (value > 255) return std::nullopt;
      ++at;
    }
    if (at == start || (at - start > 1 && text[start] == '0')) {
      return std::nullopt;
    }
    bytes[part] = static_cast<uint8_t>(value);
  }
  if (at != text.size()) return std::nullopt;
  return bytes;
}

std::optional<std::array<uint8_t, 16>> ParseIpv6(const std::string& text) {
  std::array<uint8_t, 16> bytes{};
  size_t filled = 0;  // bytes read so far
  long gap = -1;      // where "::" stands among them
  size_t at = 0;
  const size_t size = text.size();
  if (text.rfind("::", 0) == 0) {
    gap = 0;
    at = 2;
  } else if (!text.empty() && text[0] == ':') {
    return std::nullopt;
  }
  while (at < size) {
    size_t end = at;
    while (end < size && HexValue(text[end]) >= 0) ++end;
    if (end < size && text[end] == '.') {
      // The last 32 bits as an IPv4 address.
      const auto tail = ParseIpv4(text.substr(at));
      if (!tail || filled + 4 > bytes.size()) return std::nullopt;
      std::copy(tail->begin(), tail->end(), bytes.begin() + filled);
      filled += 4;
      at = size;
      break;
    }
    if (end == at || end - at > 4 || filled + 2 > bytes.size()) {
      return std::nullopt;
    }
    unsigned value = 0;
    for (size_t i = at; i < end; ++i) {
      value = value * 16 + static_cast<unsigned>(HexValue(text[i]));
    }
    bytes[filled++] = static_cast<uint8_t>(value >> 8);
    bytes[filled++] = static_cast<uint8_t>(value & 0xff);
    at = end;
    if (at == size) break;
    if (text[at] != ':') return std::nullopt;
    ++at;
    if (at < size && text[at] == ':') {
      if (gap >= 0) return std::nullopt;
      gap = static_cast<long>(filled);
      ++at;
    } else if (at == size) {
      return std::nullopt;  // a lone ':' at the end
    }
  }
  if (gap < 0) {
    if (filled != bytes.size()) return std::nullopt;
    return bytes;
  }
  // "::" stands for at least one group of zeros.
  if (filled == bytes.size()) return std::nullopt;
  const size_t before = static_cast<size_t>(gap);
  std::move_backward(bytes.begin() + before, bytes.begin() + filled,
                     bytes.end());
  std::fill(bytes.begin() + before, bytes.end() - (filled - before), 0);
  return bytes;
}

}  // namespace System::Net
