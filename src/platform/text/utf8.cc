// UTF-8: checking and repair, each maximal subpart of an ill-formed
// sequence becoming one U+FFFD. The plain code here is the reference for
// the active implementation's kernels, and finishes what they leave.
#include "platform/text/utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/text/implementation.h"
#include "platform/text/utf_common.h"

namespace System::Text {
namespace {

using detail::ActiveImplementation;
using detail::Implementation;
using detail::kSlack;

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// What a lead byte asks of the bytes after it: how many continuation
// bytes, and the bounds of the first (the WHATWG decoder's, which rule out
// overlongs, surrogates and values above U+10FFFF). needed 0 with a lead
// of 0x80 and above: a byte that cannot start a sequence.
struct Lead {
  uint8_t needed;
  uint8_t lower;
  uint8_t upper;
};

constexpr std::array<Lead, 256> MakeLeads() {
  std::array<Lead, 256> leads{};
  for (int b = 0; b < 256; ++b) {
    Lead lead{0, 0x80, 0xBF};
    lead.needed = static_cast<uint8_t>(
        detail::Utf8SequenceLength(static_cast<uint8_t>(b)) - 1);
    if (b == 0xE0) lead.lower = 0xA0;
    if (b == 0xED) lead.upper = 0x9F;
    if (b == 0xF0) lead.lower = 0x90;
    if (b == 0xF4) lead.upper = 0x8F;
    leads[b] = lead;
  }
  return leads;
}

constexpr std::array<Lead, 256> kLeads = MakeLeads();

// Returns the length of the well-formed sequence at p, or 0 when it is
// ill-formed; then *subpart is the length of its maximal subpart (the bytes
// that one U+FFFD stands for).
inline size_t Sequence(const unsigned char* p, const unsigned char* end,
                       size_t* subpart) {
  if (p[0] < 0x80) return 1;
  const Lead lead = kLeads[p[0]];
  if (lead.needed == 0) {
    *subpart = 1;
    return 0;
  }
  if (p + 1 >= end || p[1] < lead.lower || p[1] > lead.upper) {
    *subpart = 1;
    return 0;
  }
  for (size_t i = 2; i <= lead.needed; ++i) {
    if (p + i >= end || (p[i] & 0xC0) != 0x80) {
      *subpart = i;
      return 0;
    }
  }
  return lead.needed + 1u;
}

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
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
// q has passed a kernel's check: at q, or at a lead byte up to three bytes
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

// How far past the last bad sequence the scalar decoder goes on before it
// hands back to the vector validator, which pays only over longer runs.
constexpr size_t kScalarStretch = 64;

// The number of ASCII bytes at the start of `word`, eight bytes as loaded
// from memory.
inline size_t AsciiBytes(uint64_t word) {
  const uint64_t high = word & kHighBits;
  if (high == 0) return 8;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<size_t>(__builtin_ctzll(high)) / 8;
#else
  return static_cast<size_t>(__builtin_clzll(high)) / 8;
#endif
}

// Copies the run of ASCII bytes at p to o, up to 16 of them, and returns
// its length. It may store all 16 bytes: o needs that much room.
inline size_t CopyAsciiRun(const unsigned char* p, char* o) {
  std::memcpy(o, p, 16);
  const size_t first = AsciiBytes(Load64(p));
  return first < 8 ? first : 8 + AsciiBytes(Load64(p + 8));
}

// Decodes from *p, at a bad sequence, each maximal subpart of a bad
// sequence becoming one U+FFFD, until kScalarStretch bytes have passed
// without a bad one (or the end). Advances p; returns the output's end.
char* DecodeUtf8Scalar(const unsigned char*& p, const unsigned char* end,
                       char* o) {
  // Past this point a stretch runs to the end.
  const unsigned char* const last_stretch =
      static_cast<size_t>(end - p) > kScalarStretch ? end - kScalarStretch : p;
  const auto stretch_end = [end, last_stretch](const unsigned char* from) {
    return from < last_stretch ? from + kScalarStretch : end;
  };
  const Implementation& kernels = ActiveImplementation();
  const unsigned char* calm_until = stretch_end(p);
  while (p < calm_until) {
    if (kernels.decode_lone_bytes != nullptr && end - p >= 16) {
      // As far as the text allows: its ASCII goes 16 bytes at a time too.
      bool replaced = false;
      p = kernels.decode_lone_bytes(p, end, o, &replaced);
      calm_until = replaced ? stretch_end(p) : std::max(calm_until, p);
      if (p >= calm_until) break;
    }
    if (kernels.repair_utf8 != nullptr && end - p >= 32) {
      // Where the lone-byte path stops (bad bytes side by side, or a
      // sequence among them), a window at a time, until it can take over
      // again.
      p = kernels.repair_utf8(p, end, o);
      calm_until = stretch_end(p);
      continue;
    }
    if (end - p >= 16) {
      const size_t ascii = CopyAsciiRun(p, o);
      p += ascii;
      o += ascii;
      if (ascii == 16) continue;
    } else if (*p < 0x80) {
      *o++ = static_cast<char>(*p++);
      continue;
    }
    // The commonest bad byte, a Latin-1 letter among ASCII: followed by
    // ASCII, a byte of 0x80 and above can only stand alone.
    if (end - p >= 2 && p[1] < 0x80) {
      std::memcpy(o, "\xEF\xBF\xBD", 3);
      o += 3;
      p += 1;
      calm_until = stretch_end(p);
      continue;
    }
    size_t subpart;
    const size_t length = Sequence(p, end, &subpart);
    if (length != 0) {
      // A fixed four-byte copy (the output has the room) instead of a
      // call for a few bytes.
      if (end - p >= 4) {
        std::memcpy(o, p, 4);
      } else {
        std::memcpy(o, p, length);
      }
      o += length;
      p += length;
    } else {
      std::memcpy(o, "\xEF\xBF\xBD", 3);
      o += 3;
      p += subpart;
      calm_until = stretch_end(p);
    }
  }
  return o;
}

}  // namespace

size_t FindInvalidUtf8(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const Implementation& kernels = ActiveImplementation();
  const unsigned char* start = begin;
  if (kernels.check_utf8 != nullptr) {
    start = CharacterStart(begin, kernels.check_utf8(begin, end));
  }
  return FindInvalidScalar(begin, start, end);
}

void DecodeUtf8(std::string_view bytes, Buffer& out) {
  // Each input byte yields at most three output bytes (a lone bad byte
  // becomes EF BF BD), so one reservation covers the whole decode; the
  // slack lets the ASCII path store whole blocks.
  if (bytes.size() > SIZE_MAX / 3 - kSlack) throw std::bad_alloc();
  char* const start = out.PrepareAppend(bytes.size() * 3 + kSlack);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  char* o = start;
  while (p < end) {
    // Long valid runs: the check finds where they end, and they are
    // copied whole.
    const size_t valid = FindInvalidUtf8(
        std::string_view(reinterpret_cast<const char*>(p), end - p));
    std::memcpy(o, p, valid);
    o += valid;
    p += valid;
    // Around bad bytes, until a stretch of kScalarStretch bytes passes
    // without one.
    o = DecodeUtf8Scalar(p, end, o);
  }
  out.Commit(static_cast<size_t>(o - start));
}

}  // namespace System::Text
