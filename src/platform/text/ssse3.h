// The decoders' kernels for x86-64 processors with SSSE3 (see
// implementation.h for what each does), and the shuffle table type they
// share. Each agrees with the plain code beside it: utf8_ssse3.cc with
// utf8.cc, utf16_ssse3.cc with utf16.cc.
#ifndef URLCAT_PLATFORM_TEXT_SSSE3_H_
#define URLCAT_PLATFORM_TEXT_SSSE3_H_

#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>

namespace System::Text::detail::ssse3 {

const unsigned char* CheckUtf8(const unsigned char* begin,
                               const unsigned char* end);
const unsigned char* DecodeLoneBytes(const unsigned char* p,
                                     const unsigned char* until, char*& o,
                                     bool* replaced);
const unsigned char* RepairUtf8(const unsigned char* p,
                                const unsigned char* end, char*& o);
size_t EncodeUtf16(const unsigned char* p, size_t n, size_t i, bool big_endian,
                   char*& o, size_t* first_surrogate);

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

}  // namespace System::Text::detail::ssse3

#endif  // __x86_64__

#endif  // URLCAT_PLATFORM_TEXT_SSSE3_H_
