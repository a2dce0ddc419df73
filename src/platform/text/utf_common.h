// What the UTF-8 and UTF-16 decoders share: U+FFFD, a code point written
// as UTF-8, how their output is laid out, and the processor check and the
// table type of their vector paths.
#ifndef URLCAT_PLATFORM_TEXT_UTF_COMMON_H_
#define URLCAT_PLATFORM_TEXT_UTF_COMMON_H_

#include <cstddef>
#include <cstdint>

namespace System::Text::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// Output slack past the worst case, so that block stores may run over.
inline constexpr size_t kSlack = 16;
// How much a decoder writes before it commits it to the output buffer.
inline constexpr size_t kOutputStep = 1 << 20;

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

#if defined(__x86_64__)

// Whether this processor has SSSE3, asked once.
static bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// A table of byte shuffles (pshufb) indexed by an eight-bit mask: each
// packs the bytes that the mask asks for to the front of 16, and length
// says how many they are.
struct ShuffleTable {
  alignas(16) uint8_t shuffle[256][16];
  uint8_t length[256];

  // Ends row `index` after `out` bytes; the rest of the shuffle puts zeros.
  constexpr void EndRow(int index, int out) {
    length[index] = static_cast<uint8_t>(out);
    for (int rest = out; rest < 16; ++rest) shuffle[index][rest] = 0x80;
  }
};

#endif  // __x86_64__

}  // namespace System::Text::detail

#endif  // URLCAT_PLATFORM_TEXT_UTF_COMMON_H_
