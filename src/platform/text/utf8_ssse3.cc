// UTF-8 with SSSE3: the check, 64 bytes at a time, and repair where the
// text has bad bytes, 8 or 13 bytes at a time. The plain code in utf8.cc
// is their reference.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/text/ssse3.h"

namespace System::Text::detail::ssse3 {
namespace {

// Legacy text (Latin-1 and the like) read as UTF-8: ASCII with a byte of
// 0x80 and above here and there, each followed by ASCII, so each is a bad
// sequence of its own and becomes U+FFFD. Eight bytes at a time, one
// shuffle spreads them out: the table, indexed by which of the eight are
// such bytes (never two side by side), picks each ASCII byte, and
// EF BF BD (lanes 8 to 10) for each of the others.
// Puts in row `index` of `table`, at `out`, either source lane `byte` or,
// where it is `replaced`, lanes 8 to 10 (EF BF BD); returns the row's new
// end.
constexpr int PutLane(ShuffleTable& table, int index, int out, int byte,
                      bool replaced) {
  if (replaced) {
    table.shuffle[index][out++] = 8;
    table.shuffle[index][out++] = 9;
    table.shuffle[index][out++] = 10;
  } else {
    table.shuffle[index][out++] = static_cast<uint8_t>(byte);
  }
  return out;
}

constexpr ShuffleTable MakeLoneTable() {
  ShuffleTable table{};
  for (int index = 0; index < 256; ++index) {
    int out = 0;
    for (int byte = 0; byte < 8; ++byte) {
      const bool high = (index >> byte) & 1;
      // Only masks with two high bytes side by side, which are never
      // looked up, would need more than 16.
      if (out + (high ? 3 : 1) > 16) break;
      out = PutLane(table, index, out, byte, high);
    }
    table.EndRow(index, out);
  }
  return table;
}

constexpr ShuffleTable kLoneTable = MakeLoneTable();

}  // namespace

// Decodes from p to at most `until` (16 bytes must be readable past each
// block it starts) while the text is ASCII with lone high bytes; stops at
// the first block where a high byte is followed by another (a multi-byte
// sequence, or bad bytes side by side), which the caller takes. Sets
// *replaced when it put out a U+FFFD. o needs 16 bytes of room past it.
__attribute__((target("ssse3"))) const unsigned char* DecodeLoneBytes(
    const unsigned char* p, const unsigned char* until, char*& o,
    bool* replaced) {
  // EF BF BD in the low half, which becomes lanes 8 to 10 beside a block.
  const __m128i marks = _mm_setr_epi8(
      static_cast<char>(0xEF), static_cast<char>(0xBF), static_cast<char>(0xBD),
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  while (until - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(block));
    if (high == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), block);
      p += 16;
      o += 16;
      continue;
    }
    const unsigned lone = high & 0xFF;
    // A high byte among the first eight followed by another high byte.
    if ((lone & (high >> 1)) != 0) break;
    const __m128i source = _mm_unpacklo_epi64(block, marks);
    const __m128i shuffle = _mm_load_si128(
        reinterpret_cast<const __m128i*>(kLoneTable.shuffle[lone]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_shuffle_epi8(source, shuffle));
    o += kLoneTable.length[lone];
    p += 8;
    if (lone != 0) *replaced = true;
  }
  return p;
}

namespace {

// The output of four bytes of a repair window: the index's low four bits
// say which of them begin a bad unit (EF BF BD, lanes 8 to 10), its high
// four which put out nothing; the others are kept.
constexpr ShuffleTable MakeUnitTable() {
  ShuffleTable table{};
  for (int index = 0; index < 256; ++index) {
    int out = 0;
    for (int byte = 0; byte < 4; ++byte) {
      if ((index >> (4 + byte)) & 1) continue;
      out = PutLane(table, index, out, byte, (index >> byte) & 1);
    }
    table.EndRow(index, out);
  }
  return table;
}

constexpr ShuffleTable kUnitTable = MakeUnitTable();

// Puts out four bytes of a repair window, held in the low lanes of `four`
// (the rest zero): those `bad` marks (its low four bits) as U+FFFD, those
// `silent` marks as nothing, the others as they are. o needs 16 bytes of
// room.
__attribute__((target("ssse3"))) inline char* PutFour(__m128i four,
                                                      unsigned bad,
                                                      unsigned silent,
                                                      char* o) {
  const __m128i marks = _mm_setr_epi8(
      0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(0xEF), static_cast<char>(0xBF),
      static_cast<char>(0xBD), 0, 0, 0, 0, 0);
  const unsigned index = (bad & 0xF) | ((silent & 0xF) << 4);
  const __m128i shuffle = _mm_load_si128(
      reinterpret_cast<const __m128i*>(kUnitTable.shuffle[index]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                   _mm_shuffle_epi8(_mm_or_si128(four, marks), shuffle));
  return o + kUnitTable.length[index];
}

}  // namespace

// Repair, 16 bytes at a time: each window of 16 bytes is cut into the
// WHATWG decoder's units at once. Every byte that is not a continuation
// byte begins a unit (mid-sequence, the decoder reads it again from the
// start); a continuation byte joins the unit of the lead one to three
// places before it when the lead asks for that many and the first
// continuation is within the lead's bounds, and is a unit of its own
// otherwise. A unit is kept when it is an ASCII byte or a whole sequence,
// and becomes one U+FFFD otherwise: it is the maximal subpart. So a byte's
// unit depends on the three bytes before it and the three after, nothing
// more: windows go 13 bytes at a time, whatever they hold, each putting
// out the units that begin in its first 13 bytes (they end inside it) and
// taking what the three bytes before it ask from the window before. That
// keeps one window's work out of the next one's way.
//
// Works from p, at a unit's start, for as long as windows have bytes of
// 0x80 and above side by side (which the lone-byte path cannot take) and
// 16 bytes remain; o needs 16 bytes of room past what it writes. Returns
// where it stopped, at a unit's start.
__attribute__((target("ssse3"))) const unsigned char* RepairUtf8(
    const unsigned char* p, const unsigned char* end, char*& o) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  const __m128i two = _mm_set1_epi8(2);
  const __m128i three = _mm_set1_epi8(3);
  const __m128i low_nibble = _mm_set1_epi8(0x0F);
  const __m128i low_four = _mm_set_epi32(0, 0, 0, -1);
  // The continuation bytes a lead asks for, by its high nibble.
  const __m128i needed_by_nibble =
      _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3);
  constexpr unsigned kPutOut = 0x1FFF;  // units beginning in bytes 0 to 12
  constexpr int kStride = 13;
  // What the window before found, its bytes 10 to 12 moved to 13 to 15 so
  // that they stand right before this window's; nothing before the first
  // (it starts at a unit's start).
  __m128i before_needed = zero;
  __m128i before_lower = zero;
  __m128i before_upper = zero;
  __m128i before_join1 = zero;
  __m128i before_join2 = zero;
  const unsigned char* at = p;
  unsigned next = 0;  // where the last window's first unit not put out is
  bool paired = true;
  while (paired && end - at >= 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Leads are C2 to F4: C0, C1 and F5 to FF begin nothing.
    const __m128i from_c2 =
        _mm_sub_epi8(b, _mm_set1_epi8(static_cast<char>(0xC2)));
    const __m128i lead = _mm_cmpeq_epi8(
        _mm_min_epu8(from_c2, _mm_set1_epi8(0xF4 - 0xC2)), from_c2);
    const __m128i needed = _mm_and_si128(
        _mm_shuffle_epi8(needed_by_nibble,
                         _mm_and_si128(_mm_srli_epi16(b, 4), low_nibble)),
        lead);
    const __m128i continuation =
        _mm_cmpeq_epi8(_mm_and_si128(b, _mm_set1_epi8(static_cast<char>(0xC0))),
                       _mm_set1_epi8(static_cast<char>(0x80)));
    // The bounds each byte sets for the one after it, were it a lead.
    const __m128i lower = _mm_or_si128(
        _mm_set1_epi8(static_cast<char>(0x80)),
        _mm_or_si128(
            _mm_and_si128(
                _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xE0))),
                _mm_set1_epi8(0x20)),
            _mm_and_si128(
                _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xF0))),
                _mm_set1_epi8(0x10))));
    const __m128i upper = _mm_sub_epi8(
        _mm_sub_epi8(
            _mm_set1_epi8(static_cast<char>(0xBF)),
            _mm_and_si128(
                _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xED))),
                _mm_set1_epi8(0x20))),
        _mm_and_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(0xF4))),
                      _mm_set1_epi8(0x30)));
    // What the bytes one, two and three places back ask.
    const __m128i needed1 = _mm_alignr_epi8(needed, before_needed, 15);
    const __m128i needed2 = _mm_alignr_epi8(needed, before_needed, 14);
    const __m128i needed3 = _mm_alignr_epi8(needed, before_needed, 13);
    const __m128i lower1 = _mm_alignr_epi8(lower, before_lower, 15);
    const __m128i upper1 = _mm_alignr_epi8(upper, before_upper, 15);
    const __m128i in_bounds =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(b, lower1), b),
                      _mm_cmpeq_epi8(_mm_min_epu8(b, upper1), b));
    // A byte that joins the lead one, two or three places back.
    const __m128i join1 =
        _mm_and_si128(in_bounds, _mm_cmpgt_epi8(needed1, zero));
    const __m128i join2 = _mm_and_si128(
        _mm_and_si128(continuation, _mm_alignr_epi8(join1, before_join1, 15)),
        _mm_cmpgt_epi8(needed2, one));
    const __m128i join3 = _mm_and_si128(
        _mm_and_si128(continuation, _mm_alignr_epi8(join2, before_join2, 15)),
        _mm_cmpeq_epi8(needed3, three));
    const __m128i joins = _mm_or_si128(join1, _mm_or_si128(join2, join3));
    // The last byte of a whole sequence whose lead is one, two or three
    // places back; the lead, seen from there, begins a unit that is kept.
    const __m128i last1 = _mm_and_si128(join1, _mm_cmpeq_epi8(needed1, one));
    const __m128i last2 = _mm_and_si128(join2, _mm_cmpeq_epi8(needed2, two));
    const __m128i kept = _mm_or_si128(
        _mm_or_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(-1)),  // ASCII
                     _mm_srli_si128(last1, 1)),
        _mm_or_si128(_mm_srli_si128(last2, 2), _mm_srli_si128(join3, 3)));
    const unsigned joined = static_cast<unsigned>(_mm_movemask_epi8(joins));
    const unsigned starts = ~joined & 0xFFFF;
    const unsigned bad =
        starts & ~static_cast<unsigned>(_mm_movemask_epi8(kept)) & kPutOut;
    // The bytes of the units that begin in bytes 0 to 12: their starts and
    // what joins them.
    const unsigned mine =
        (starts & kPutOut) |
        (static_cast<unsigned>(_mm_movemask_epi8(join1)) & (kPutOut << 1)) |
        (static_cast<unsigned>(_mm_movemask_epi8(join2)) & (kPutOut << 2)) |
        (static_cast<unsigned>(_mm_movemask_epi8(join3)) & (kPutOut << 3));
    // Of those, what a bad unit takes in after its start puts out nothing.
    const __m128i bad_starts =
        _mm_andnot_si128(kept, _mm_cmpeq_epi8(joins, zero));
    const __m128i taken = _mm_or_si128(
        _mm_and_si128(join1, _mm_slli_si128(bad_starts, 1)),
        _mm_or_si128(_mm_and_si128(join2, _mm_slli_si128(bad_starts, 2)),
                     _mm_and_si128(join3, _mm_slli_si128(bad_starts, 3))));
    const unsigned silent =
        ~mine | static_cast<unsigned>(_mm_movemask_epi8(taken));
    // Four bytes at a time, each four by one shuffle.
    o = PutFour(_mm_and_si128(b, low_four), bad, silent, o);
    o = PutFour(_mm_and_si128(_mm_srli_si128(b, 4), low_four), bad >> 4,
                silent >> 4, o);
    o = PutFour(_mm_and_si128(_mm_srli_si128(b, 8), low_four), bad >> 8,
                silent >> 8, o);
    o = PutFour(_mm_srli_si128(b, 12), bad >> 12, silent >> 12, o);

    const unsigned later = starts & ~kPutOut;
    next = later != 0 ? __builtin_ctz(later) : 16;
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(b));
    paired = (high & (high >> 1) & kPutOut) != 0;
    before_needed = _mm_slli_si128(needed, 3);
    before_lower = _mm_slli_si128(lower, 3);
    before_upper = _mm_slli_si128(upper, 3);
    before_join1 = _mm_slli_si128(join1, 3);
    before_join2 = _mm_slli_si128(join2, 3);
    p = at + next;
    at += kStride;
  }
  return p;
}

namespace {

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

}  // namespace

// The vector check of Keiser and Lemire, "Validating UTF-8 in less than one
// instruction per byte" (2021), 16 bytes at a time with SSSE3: each byte is
// checked against the one to three bytes before it by three table lookups.
// Returns the start of the first 64 bytes that hold an error (or of the
// last few bytes, which the plain check finishes).
__attribute__((target("ssse3"))) const unsigned char* CheckUtf8(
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
      return p;
    }
    previous = in3;
  }
  return p;
}

}  // namespace System::Text::detail::ssse3

#endif  // __x86_64__
