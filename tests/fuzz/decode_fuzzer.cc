// libFuzzer target for the body decoder. Its oracle is a set of properties,
// checked against an independent, deliberately plain UTF-8 validator:
//  - the output is always well-formed UTF-8;
//  - well-formed UTF-8 without a byte-order mark comes out unchanged;
//  - decoding the output again changes nothing, except that a leading
//    U+FEFF in the output is read as a mark the second time and dropped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/utf.h"

namespace {

// Well-formed UTF-8 per RFC 3629, written from the table, not from the
// decoder's code.
bool IsWellFormed(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    size_t length;
    char32_t c;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4;
      c = b & 0x07;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

std::string Decode(std::string_view bytes) {
  System::Buffer buffer;
  buffer.Append(bytes.data(), bytes.size());
  return std::string(System::Text::DecodeBody(std::move(buffer)).View());
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string output = Decode(input);

  if (!IsWellFormed(output)) std::abort();
  const bool has_mark = StartsWith(input, "\xEF\xBB\xBF") ||
                        StartsWith(input, "\xFF\xFE") ||
                        StartsWith(input, "\xFE\xFF");
  if (!has_mark && IsWellFormed(input) && output != input) std::abort();

  const std::string again = Decode(output);
  const std::string_view expected = StartsWith(output, "\xEF\xBB\xBF")
                                        ? std::string_view(output).substr(3)
                                        : std::string_view(output);
  if (again != expected) std::abort();
  return 0;
}
