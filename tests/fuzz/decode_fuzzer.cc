// libFuzzer target for the body decoder. Its oracle is a set of properties,
// checked against an independent, deliberately plain UTF-8 validator:
//  - the output is always well-formed UTF-8;
//  - well-formed UTF-8 without a byte-order mark comes out unchanged;
//  - decoding the output again changes nothing, except that a leading
//    U+FEFF in the output is read as a mark the second time and dropped;
//  - UTF-8, well-formed or not, comes out exactly as the WHATWG decoder,
//    written out plainly below, has it;
//  - the body decoded in pieces comes out as the whole body does.
// Each holds for every implementation this processor can run, the plain
// one always among them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "implementations.h"
#include "pieces.h"
#include "platform/text/body_decoder.h"
#include "put_utf8.h"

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

// The WHATWG Encoding Standard's UTF-8 decoder, step by step as it is
// written there: bytes needed, bytes seen, and the bounds for the next byte.
std::string ReferenceUtf8(std::string_view bytes) {
  std::string out;
  auto put = [&out](char32_t c) { PutUtf8(out, c); };
  char32_t code_point = 0;
  int needed = 0, seen = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        put(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
        code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = byte & 0x7;
      } else {
        put(0xFFFD);
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // The byte is read again, as the start of what follows.
      code_point = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      put(0xFFFD);
      continue;
    }
    ++i;
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++seen == needed) {
      put(code_point);
      code_point = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) put(0xFFFD);
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void Check(std::string_view input) {
  const std::string output = DecodeWhole(input);

  if (!IsWellFormed(output)) std::abort();
  const bool has_mark = StartsWith(input, "\xEF\xBB\xBF") ||
                        StartsWith(input, "\xFF\xFE") ||
                        StartsWith(input, "\xFE\xFF");
  if (!has_mark && IsWellFormed(input) && output != input) std::abort();
  // Ill-formed UTF-8 too comes out exactly as the standard's decoder has it.
  const bool utf16 =
      StartsWith(input, "\xFF\xFE") || StartsWith(input, "\xFE\xFF");
  if (!utf16) {
    const std::string_view utf8 =
        StartsWith(input, "\xEF\xBB\xBF") ? input.substr(3) : input;
    if (output != ReferenceUtf8(utf8)) std::abort();
  }

  if (DecodeInPieces(input) != output) std::abort();

  const std::string again = DecodeWhole(output);
  const std::string_view expected = StartsWith(output, "\xEF\xBB\xBF")
                                        ? std::string_view(output).substr(3)
                                        : std::string_view(output);
  if (again != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ForEachImplementation([input] { Check(input); });
  return 0;
}
