#include "platform/text/utf.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace System::Text {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr char32_t kReplacement = 0xFFFD;

// Returns the length of the well-formed sequence at p, or 0 when it is
// ill-formed; then *subpart is the length of its maximal subpart (the bytes
// that one U+FFFD stands for). The bounds are those of the WHATWG decoder,
// which rule out overlongs, surrogates and values above U+10FFFF.
inline size_t Sequence(const unsigned char* p, const unsigned char* end,
                       size_t* subpart) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  size_t needed;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }
  for (size_t i = 1; i <= needed; ++i) {
    if (p + i >= end || p[i] < lower || p[i] > upper) {
      *subpart = i;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

inline char* PutUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

// The scalar validator: an ASCII fast path, then one sequence at a time.
size_t FindInvalidScalar(const unsigned char* begin, const unsigned char* p,
                         const unsigned char* end) {
  while (p < end) {
    // Most text is mostly ASCII: skip it 32 bytes at a time.
    while (end - p >= 32 &&
           ((Load64(p) | Load64(p + 8) | Load64(p + 16) | Load64(p + 24)) &
            kHighBits) == 0) {
      p += 32;
    }
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    size_t subpart;
    const size_t length = Sequence(p, end, &subpart);
    if (length == 0) return static_cast<size_t>(p - begin);
    p += length;
  }
  return static_cast<size_t>(end - begin);
}

// Where the scalar validator may take over at `q`, once everything before
// q has passed the vector check: at q, or at a lead byte up to three bytes
// back whose sequence q may cut.
const unsigned char* CharacterStart(const unsigned char* begin,
                                    const unsigned char* q) {
  for (ptrdiff_t back = 1; back <= 3 && back <= q - begin; ++back) {
    const unsigned char byte = q[-back];
    if (byte < 0x80) break;
    if (byte >= 0xC0) return q - back;
  }
  return q;
}

#if defined(__x86_64__)

struct Lookups {
  __m128i byte_1_high;
  __m128i byte_1_low;
  __m128i byte_2_high;
};

// The error bits of one 16-byte block, given the block before it.
__attribute__((target("ssse3"))) inline __m128i CheckBlock(
    __m128i input, __m128i previous, const Lookups& lookups) {
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  const __m128i special = _mm_and_si128(
      _mm_and_si128(
          _mm_shuffle_epi8(lookups.byte_1_high,
                           _mm_and_si128(_mm_srli_epi16(prev1, 4), low_nibble)),
          _mm_shuffle_epi8(lookups.byte_1_low,
                           _mm_and_si128(prev1, low_nibble))),
      _mm_shuffle_epi8(lookups.byte_2_high,
                       _mm_and_si128(_mm_srli_epi16(input, 4), low_nibble)));
  // A byte two places after a three- or four-byte lead, or three places
  // after a four-byte lead, must be a continuation.
  const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
  const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
  const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(0xE0 - 0x80));
  const __m128i fourth =
      _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m128i must_continue = _mm_and_si128(
      _mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(must_continue, special);
}

// The vector check of Keiser and Lemire, "Validating UTF-8 in less than one
// instruction per byte" (2021), 16 bytes at a time with SSSE3: each byte is
// checked against the one to three bytes before it by three table lookups.
// Returns a character start at or before the first error (or before the
// last few bytes, which the scalar validator finishes).
__attribute__((target("ssse3"))) const unsigned char* ValidateSsse3(
    const unsigned char* begin, const unsigned char* end) {
  constexpr uint8_t kTooShort = 1 << 0;
  constexpr uint8_t kTooLong = 1 << 1;
  constexpr uint8_t kOverlong3 = 1 << 2;
  constexpr uint8_t kTooLarge = 1 << 3;
  constexpr uint8_t kSurrogate = 1 << 4;
  constexpr uint8_t kOverlong2 = 1 << 5;
  constexpr uint8_t kTooLarge1000 = 1 << 6;
  constexpr uint8_t kOverlong4 = 1 << 6;
  constexpr uint8_t kTwoConts = 1 << 7;
  constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

  const __m128i byte_1_high = _mm_setr_epi8(
      kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
      kTooLong, kTwoConts, kTwoConts, kTwoConts, kTwoConts,
      kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
      static_cast<char>(kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
  const __m128i byte_1_low = _mm_setr_epi8(
      static_cast<char>(kCarry | kOverlong3 | kOverlong2 | kOverlong4),
      static_cast<char>(kCarry | kOverlong2), static_cast<char>(kCarry),
      static_cast<char>(kCarry), static_cast<char>(kCarry | kTooLarge),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000 | kSurrogate),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000),
      static_cast<char>(kCarry | kTooLarge | kTooLarge1000));
  const __m128i byte_2_high =
      _mm_setr_epi8(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                    kTooShort, kTooShort, kTooShort,
                    static_cast<char>(kTooLong | kOverlong2 | kTwoConts |
                                      kOverlong3 | kTooLarge1000 | kOverlong4),
                    static_cast<char>(kTooLong | kOverlong2 | kTwoConts |
                                      kOverlong3 | kTooLarge),
                    static_cast<char>(kTooLong | kOverlong2 | kTwoConts |
                                      kSurrogate | kTooLarge),
                    static_cast<char>(kTooLong | kOverlong2 | kTwoConts |
                                      kSurrogate | kTooLarge),
                    kTooShort, kTooShort, kTooShort, kTooShort);
  // A lead byte in the last three places still wants continuations.
  const __m128i incomplete_max =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                    static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
                    static_cast<char>(0xC0 - 1));
  const Lookups lookups{byte_1_high, byte_1_low, byte_2_high};

  __m128i previous = _mm_setzero_si128();
  __m128i previous_incomplete = _mm_setzero_si128();
  const unsigned char* p = begin;
  for (; end - p >= 64; p += 64) {
    const __m128i in0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i in1 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i in2 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i in3 =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const __m128i any =
        _mm_or_si128(_mm_or_si128(in0, in1), _mm_or_si128(in2, in3));
    __m128i error;
    if (_mm_movemask_epi8(any) == 0) {
      error = previous_incomplete;
    } else {
      error = _mm_or_si128(_mm_or_si128(CheckBlock(in0, previous, lookups),
                                        CheckBlock(in1, in0, lookups)),
                           _mm_or_si128(CheckBlock(in2, in1, lookups),
                                        CheckBlock(in3, in2, lookups)));
      previous_incomplete = _mm_subs_epu8(in3, incomplete_max);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) !=
        0xFFFF) {
      return CharacterStart(begin, p);
    }
    previous = in3;
  }
  return CharacterStart(begin, p);
}

#endif  // __x86_64__

}  // namespace

size_t FindInvalidUtf8(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const unsigned char* start = begin;
#if defined(__x86_64__)
  static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
  if (has_ssse3) start = ValidateSsse3(begin, end);
#endif
  return FindInvalidScalar(begin, start, end);
}

void DecodeUtf8(std::string_view bytes, Buffer& out) {
  // Each input byte yields at most three output bytes (a lone bad byte
  // becomes EF BF BD), so one reservation covers the whole decode.
  if (bytes.size() > SIZE_MAX / 3) throw std::bad_alloc();
  char* const start = out.PrepareAppend(bytes.size() * 3);
  char* o = start;
  while (!bytes.empty()) {
    const size_t valid = FindInvalidUtf8(bytes);
    std::memcpy(o, bytes.data(), valid);
    o += valid;
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t subpart = 1;
    Sequence(p, p + bytes.size(), &subpart);
    o = PutUtf8(o, kReplacement);
    bytes.remove_prefix(subpart);
  }
  out.Commit(static_cast<size_t>(o - start));
}

void DecodeUtf16(std::string_view bytes, bool big_endian, Buffer& out) {
  // A code unit (two bytes) yields at most three bytes of UTF-8; a pair
  // (four bytes) yields four; the trailing odd byte one U+FFFD.
  if (bytes.size() / 2 > SIZE_MAX / 3 - 1) throw std::bad_alloc();
  char* const start = out.PrepareAppend(bytes.size() / 2 * 3 + 3);
  char* o = start;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  char32_t lead = 0;
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const char32_t unit =
        big_endian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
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

String DecodeBody(Buffer bytes) {
  const std::string_view all = bytes.view();
  if (StartsWith(all, "\xFF\xFE") || StartsWith(all, "\xFE\xFF")) {
    Buffer text;
    DecodeUtf16(all.substr(2), all[0] == '\xFE', text);
    return String(std::move(text), 0);
  }
  const size_t offset = StartsWith(all, "\xEF\xBB\xBF") ? 3 : 0;
  const std::string_view utf8 = all.substr(offset);
  if (FindInvalidUtf8(utf8) == utf8.size()) {
    return String(std::move(bytes), offset);
  }
  Buffer text;
  DecodeUtf8(utf8, text);
  return String(std::move(text), 0);
}

}  // namespace System::Text
