// UTF-16 in either byte order to UTF-8: eight code units at a time where
// a block holds no surrogate, one at a time around surrogates.
#include "platform/text/utf16.h"

#include <cstdint>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/text/utf_common.h"

namespace System::Text {
namespace {

using detail::kOutputStep;
using detail::kReplacement;
using detail::kSlack;
using detail::PutUtf8;

#if defined(__x86_64__)

using detail::HasSsse3;
using detail::ShuffleTable;

// UTF-16 to UTF-8 eight code units at a time, for text without surrogates:
// each unit is widened to a 32-bit lane holding its one, two or three UTF-8
// bytes, and one shuffle per four lanes packs them together. The shuffle
// for each combination of lengths comes from this table, indexed by which
// of the four lanes are 0x80 and above (low four bits) and 0x800 and above
// (high four bits).
constexpr ShuffleTable MakePackTable() {
  ShuffleTable table{};
  for (int index = 0; index < 256; ++index) {
    int out = 0;
    for (int lane = 0; lane < 4; ++lane) {
      const int length =
          1 + ((index >> lane) & 1) + ((index >> (lane + 4)) & 1);
      for (int byte = 0; byte < length; ++byte) {
        table.shuffle[index][out++] = static_cast<uint8_t>(lane * 4 + byte);
      }
    }
    table.EndRow(index, out);
  }
  return table;
}

constexpr ShuffleTable kPackTable = MakePackTable();

// The same for eight code units below U+0800, one per 16-bit lane holding
// its one or two UTF-8 bytes, indexed by which lanes are 0x80 and above.
constexpr ShuffleTable MakePairTable() {
  ShuffleTable table{};
  for (int index = 0; index < 256; ++index) {
    int out = 0;
    for (int lane = 0; lane < 8; ++lane) {
      table.shuffle[index][out++] = static_cast<uint8_t>(lane * 2);
      if ((index >> lane) & 1) {
        table.shuffle[index][out++] = static_cast<uint8_t>(lane * 2 + 1);
      }
    }
    table.EndRow(index, out);
  }
  return table;
}

constexpr ShuffleTable kPairTable = MakePairTable();

// Eight code units below U+0800 as UTF-8 at o. Stores 16 bytes; returns
// how many of them are the text.
__attribute__((target("ssse3"))) inline size_t PutEightUtf8(__m128i units,
                                                            __m128i ascii,
                                                            char* o) {
  // 110xxxxx 10xxxxxx, first byte lowest.
  const __m128i two = _mm_or_si128(
      _mm_or_si128(_mm_srli_epi16(units, 6), _mm_set1_epi16(0xC0)),
      _mm_slli_epi16(_mm_or_si128(_mm_and_si128(units, _mm_set1_epi16(0x3F)),
                                  _mm_set1_epi16(0x80)),
                     8));
  const __m128i bytes =
      _mm_or_si128(_mm_and_si128(ascii, units), _mm_andnot_si128(ascii, two));
  const int index =
      _mm_movemask_epi8(_mm_packs_epi16(
          _mm_xor_si128(ascii, _mm_set1_epi16(-1)), _mm_setzero_si128())) &
      0xFF;
  const __m128i shuffle = _mm_load_si128(
      reinterpret_cast<const __m128i*>(kPairTable.shuffle[index]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                   _mm_shuffle_epi8(bytes, shuffle));
  return kPairTable.length[index];
}

// Four code points (no surrogates), one per 32-bit lane, as UTF-8 at o.
// Stores 16 bytes; returns how many of them are the text.
__attribute__((target("ssse3"))) inline size_t PutFourUtf8(__m128i c, char* o) {
  const __m128i six_bits = _mm_set1_epi32(0x3F);
  const __m128i low =
      _mm_or_si128(_mm_and_si128(c, six_bits), _mm_set1_epi32(0x80));
  const __m128i middle = _mm_or_si128(
      _mm_and_si128(_mm_srli_epi32(c, 6), six_bits), _mm_set1_epi32(0x80));
  // 110xxxxx 10xxxxxx and 1110xxxx 10xxxxxx 10xxxxxx, first byte lowest.
  const __m128i two =
      _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0xC0)),
                   _mm_slli_epi32(low, 8));
  const __m128i three = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 12), _mm_set1_epi32(0xE0)),
                   _mm_slli_epi32(middle, 8)),
      _mm_slli_epi32(low, 16));
  const __m128i from_two = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7F));
  const __m128i from_three = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7FF));
  __m128i bytes =
      _mm_or_si128(_mm_andnot_si128(from_two, c), _mm_and_si128(from_two, two));
  bytes = _mm_or_si128(_mm_andnot_si128(from_three, bytes),
                       _mm_and_si128(from_three, three));
  const int index = _mm_movemask_ps(_mm_castsi128_ps(from_two)) |
                    _mm_movemask_ps(_mm_castsi128_ps(from_three)) << 4;
  const __m128i shuffle = _mm_load_si128(
      reinterpret_cast<const __m128i*>(kPackTable.shuffle[index]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                   _mm_shuffle_epi8(bytes, shuffle));
  return kPackTable.length[index];
}

// Encodes the UTF-16 at p[i..n), sixteen bytes at a time, until a block
// holds a surrogate (whose offset goes to *first_surrogate) or fewer than
// sixteen bytes are left. Returns where it stopped; o moves past what it
// wrote, and needs 16 bytes of room past it.
__attribute__((target("ssse3"))) size_t EncodeUtf16Ssse3(
    const unsigned char* p, size_t n, size_t i, bool big_endian, char*& o,
    size_t* first_surrogate) {
  const __m128i zero = _mm_setzero_si128();
  for (; n - i >= 16; i += 16) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (big_endian) {
      units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
    }
    const __m128i surrogate =
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-0x800)),
                        _mm_set1_epi16(-0x2800));  // 0xF800, 0xD800
    if (_mm_movemask_epi8(surrogate) != 0) {
      // Hand the units up to the first surrogate to the scalar path.
      *first_surrogate =
          i + static_cast<size_t>(__builtin_ctz(
                  static_cast<unsigned>(_mm_movemask_epi8(surrogate))));
      return i;
    }
    const __m128i ascii = _mm_cmpeq_epi16(
        _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    if (_mm_movemask_epi8(ascii) == 0xFFFF) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                       _mm_packus_epi16(units, units));
      o += 8;
      continue;
    }
    const __m128i below_800 = _mm_cmpeq_epi16(
        _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xF800))), zero);
    if (_mm_movemask_epi8(below_800) == 0xFFFF) {
      o += PutEightUtf8(units, ascii, o);
      continue;
    }
    o += PutFourUtf8(_mm_unpacklo_epi16(units, zero), o);
    o += PutFourUtf8(_mm_unpackhi_epi16(units, zero), o);
  }
  return i;
}

#endif  // __x86_64__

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
  char* committed = start;
  while (i + 1 < n) {
    if (static_cast<size_t>(o - committed) >= kOutputStep) {
      out.Commit(static_cast<size_t>(o - committed));
      committed = o;
    }
#if defined(__x86_64__)
    if (HasSsse3() && lead == 0 && i >= scalar_until && n - i >= 16) {
      constexpr size_t kNone = SIZE_MAX;
      size_t surrogate = kNone;
      // A step at a time, so that what it wrote is committed as it goes.
      const size_t step_end = n - i > kOutputStep ? i + kOutputStep : n;
      i = EncodeUtf16Ssse3(p, step_end, i, big_endian, o, &surrogate);
      // Up to and including a surrogate (and its pair, while a lead is
      // pending), unit by unit.
      if (surrogate != kNone) scalar_until = surrogate + 2;
      if (i + 1 >= n) break;
      if (surrogate == kNone && n - i >= 16) continue;
    }
#endif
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
  out.Commit(static_cast<size_t>(o - committed));
}

}  // namespace System::Text
