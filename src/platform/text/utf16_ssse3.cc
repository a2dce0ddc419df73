// UTF-16 to UTF-8 with SSSE3, eight code units at a time where a block
// holds no surrogate. The plain code in utf16.cc is its reference.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/text/ssse3.h"

namespace System::Text::detail::ssse3 {
namespace {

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

}  // namespace

// Encodes the UTF-16 at p[i..n), sixteen bytes at a time, until a block
// holds a surrogate (whose offset goes to *first_surrogate) or fewer than
// sixteen bytes are left. Returns where it stopped; o moves past what it
// wrote, and needs 16 bytes of room past it.
__attribute__((target("ssse3"))) size_t EncodeUtf16(const unsigned char* p,
                                                    size_t n, size_t i,
                                                    bool big_endian, char*& o,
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

}  // namespace System::Text::detail::ssse3

#endif  // __x86_64__
