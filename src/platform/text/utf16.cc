// UTF-16 in either byte order to UTF-8, one code unit at a time: the
// reference for the active implementation's kernel, which goes eight at a
// time where a block holds no surrogate, and the code for what it leaves.
#include "platform/text/utf16.h"

#include <cstdint>
#include <new>

#include "platform/text/implementation.h"
#include "platform/text/utf_common.h"

namespace System::Text {
namespace {

using detail::ActiveImplementation;
using detail::Implementation;
using detail::kReplacement;
using detail::kSlack;
using detail::PutUtf8;

}  // namespace

void DecodeUtf16(std::string_view bytes, bool big_endian, Buffer& out) {
  // A code unit (two bytes) yields at most three bytes of UTF-8; a pair
  // (four bytes) yields four; the trailing odd byte one U+FFFD.
  if (bytes.size() / 2 > SIZE_MAX / 3 - 1 - kSlack) throw std::bad_alloc();
  char* const start = out.PrepareAppend(bytes.size() / 2 * 3 + 3 + kSlack);
  char* o = start;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  char32_t lead = 0;
  size_t i = 0;
  // Up to where the vector path handed units back to this one.
  size_t scalar_until = 0;
  const Implementation& kernels = ActiveImplementation();
  while (i + 1 < n) {
    if (kernels.encode_utf16 != nullptr && lead == 0 && i >= scalar_until &&
        n - i >= 16) {
      constexpr size_t kNone = SIZE_MAX;
      size_t surrogate = kNone;
      i = kernels.encode_utf16(p, n, i, big_endian, o, &surrogate);
      // Up to and including a surrogate (and its pair, while a lead is
      // pending), unit by unit.
      if (surrogate != kNone) scalar_until = surrogate + 2;
      if (i + 1 >= n) break;
      if (surrogate == kNone && n - i >= 16) continue;
    }
    const char32_t unit =
        big_endian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
    i += 2;
    if (lead != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        o = PutUtf8(o, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        lead = 0;
        continue;
      }
      // The lead stays unpaired; the unit is decoded on its own below.
      o = PutUtf8(o, kReplacement);
      lead = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      o = PutUtf8(o, kReplacement);
    } else {
      o = PutUtf8(o, unit);
    }
  }
  if (lead != 0 || i < n) o = PutUtf8(o, kReplacement);
  out.Commit(static_cast<size_t>(o - start));
}

}  // namespace System::Text
