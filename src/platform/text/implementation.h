// The decoders' processor-specific kernels, and the one place that picks
// the set this processor runs. The plain code in utf8.cc and utf16.cc is
// the reference every kernel must agree with, and does all the work where
// a kernel is missing.
#ifndef URLCAT_PLATFORM_TEXT_IMPLEMENTATION_H_
#define URLCAT_PLATFORM_TEXT_IMPLEMENTATION_H_

#include <cstddef>
#include <span>

namespace System::Text::detail {

/// One set of kernels. Each is optional: where it is null, the plain code
/// does that work alone.
struct Implementation {
  const char* name;
  /// Whether this processor can run the kernels.
  bool (*supported)();

  /// Checks UTF-8 from `begin`, a character's start, and returns how far
  /// it got: everything before that point is well-formed, except perhaps
  /// a sequence that the point cuts. It stops before the first error, or
  /// short of the end, where the plain check takes over.
  const unsigned char* (*check_utf8)(const unsigned char* begin,
                                     const unsigned char* end);

  /// Decodes UTF-8 from p, at a sequence's start, towards `until` (16
  /// bytes must be readable past each block it starts), while the text is
  /// ASCII with lone bytes of 0x80 and above (each a U+FFFD). Stops where
  /// a byte of 0x80 and above is followed by another. Sets *replaced when
  /// it put out a U+FFFD. o needs 16 bytes of room past what it writes.
  const unsigned char* (*decode_lone_bytes)(const unsigned char* p,
                                            const unsigned char* until,
                                            char*& o, bool* replaced);

  /// Repairs UTF-8 from p, at a sequence's start, while bytes of 0x80 and
  /// above stand side by side and 16 bytes remain, each maximal subpart
  /// of a bad sequence becoming one U+FFFD. Returns where it stopped, at a
  /// sequence's start. o needs 16 bytes of room past what it writes.
  const unsigned char* (*repair_utf8)(const unsigned char* p,
                                      const unsigned char* end, char*& o);

  /// Encodes the UTF-16 at p[i..n) as UTF-8 until a block holds a
  /// surrogate (its offset goes to *first_surrogate) or fewer than 16
  /// bytes are left. Returns where it stopped. o needs 16 bytes of room
  /// past what it writes.
  size_t (*encode_utf16)(const unsigned char* p, size_t n, size_t i,
                         bool big_endian, char*& o, size_t* first_surrogate);
};

/// Every implementation built in, the fastest first; the last is the plain
/// one, which has no kernels and runs everywhere.
std::span<const Implementation> Implementations();

/// The implementation the decoders use: the first that this processor
/// supports, chosen on first use.
const Implementation& ActiveImplementation();

/// Makes the decoders use `implementation`, which this processor must
/// support: for tests and fuzzers, which run each one in turn.
void SetActiveImplementation(const Implementation& implementation);

}  // namespace System::Text::detail

#endif  // URLCAT_PLATFORM_TEXT_IMPLEMENTATION_H_
