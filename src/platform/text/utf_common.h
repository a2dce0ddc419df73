// What the UTF-8 and UTF-16 decoders share: U+FFFD, a code point written
// as UTF-8, and how their output is laid out.
#ifndef URLCAT_PLATFORM_TEXT_UTF_COMMON_H_
#define URLCAT_PLATFORM_TEXT_UTF_COMMON_H_

#include <cstddef>
#include <cstdint>

namespace System::Text::detail {

inline constexpr char32_t kReplacement = 0xFFFD;

// The length of the UTF-8 sequence that `lead` begins, by the WHATWG
// decoder (no overlong two-byte leads, nothing past U+10FFFF); a byte that
// begins none counts as one.
constexpr size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// Output slack past the worst case, so that block stores may run over.
inline constexpr size_t kSlack = 16;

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

}  // namespace System::Text::detail

#endif  // URLCAT_PLATFORM_TEXT_UTF_COMMON_H_
