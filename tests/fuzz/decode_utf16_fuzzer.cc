// libFuzzer target for the UTF-16 decoder, whose fast path goes eight code
// units at a time. Its oracle is a plain decoder written from the WHATWG
// Encoding Standard's UTF-16 decoder, one code unit at a time. The first
// input byte picks the byte order; the rest is the text. The same text
// behind its byte-order mark, written to the body decoder in pieces, comes
// out the same too. Both hold for every implementation this processor can
// run, the plain one always among them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "implementations.h"
#include "pieces.h"
#include "platform/text/utf16.h"
#include "put_utf8.h"

namespace {

// The standard's decoder: a lead surrogate waits for a trail; anything
// else after it puts U+FFFD out and is read again on its own.
std::string Reference(std::string_view bytes, bool big_endian) {
  std::string out;
  int lead_byte = -1;
  char32_t lead_surrogate = 0;
  for (unsigned char byte : bytes) {
    if (lead_byte < 0) {
      lead_byte = byte;
      continue;
    }
    const char32_t unit =
        big_endian ? (lead_byte << 8) + byte : (byte << 8) + lead_byte;
    lead_byte = -1;
    if (lead_surrogate != 0) {
      const char32_t lead = lead_surrogate;
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        PutUtf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      PutUtf8(out, 0xFFFD);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      PutUtf8(out, 0xFFFD);
    } else {
      PutUtf8(out, unit);
    }
  }
  // At the end: a pending lead byte or lead surrogate is one U+FFFD.
  if (lead_byte >= 0 || lead_surrogate != 0) PutUtf8(out, 0xFFFD);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool big_endian = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1),
                              size - 1);
  const std::string expected = Reference(text, big_endian);
  const std::string marked =
      std::string(big_endian ? "\xFE\xFF" : "\xFF\xFE") + std::string(text);
  ForEachImplementation([&] {
    System::Buffer out;
    System::Text::DecodeUtf16(text, big_endian, out);
    if (out.view() != expected) std::abort();
    if (DecodeInPieces(marked) != expected) std::abort();
  });
  return 0;
}
