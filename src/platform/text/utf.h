// Decoding of byte sequences into UTF-8 text, following the WHATWG Encoding
// Standard's UTF-8 and UTF-16 decoders: every ill-formed part becomes
// U+FFFD, and well-formed input passes through byte for byte.
#ifndef URLCAT_PLATFORM_TEXT_UTF_H_
#define URLCAT_PLATFORM_TEXT_UTF_H_

#include <cstddef>
#include <string_view>

#include "platform/buffer.h"
#include "platform/text/string.h"

namespace System::Text {

/// Returns the offset of the first byte that does not belong to well-formed
/// UTF-8 (overlong forms, surrogates and values above U+10FFFF are
/// ill-formed, as is a sequence cut off by the end), or bytes.size() when
/// all of it is well-formed.
size_t FindInvalidUtf8(std::string_view bytes);

/// Checks a body for well-formed UTF-8 piece by piece while it arrives, so
/// that the whole need not be read again at the end.
class Utf8Progress {
 public:
  /// Checks the bytes of `bytes` past those checked before; `bytes` is the
  /// whole body so far. A sequence cut off by the end waits for the rest.
  void Update(std::string_view bytes);

  /// The length of the prefix known to be well-formed UTF-8, ending on a
  /// character boundary.
  size_t valid() const { return valid_; }

 private:
  size_t valid_ = 0;
  bool broken_ = false;
};

/// Appends `bytes` decoded as UTF-8 to `out`, each maximal subpart of an
/// ill-formed sequence replaced by one U+FFFD.
void DecodeUtf8(std::string_view bytes, Buffer& out);

/// Appends `bytes` decoded as UTF-16 in the given byte order to `out`, as
/// UTF-8. An unpaired surrogate becomes U+FFFD; an odd final byte becomes
/// U+FFFD too (a single one when it follows an unpaired lead surrogate).
void DecodeUtf16(std::string_view bytes, bool big_endian, Buffer& out);

/// Decodes a whole body as text. A byte-order mark at the very start
/// (EF BB BF, FF FE, FE FF) selects UTF-8, UTF-16LE or UTF-16BE and is not
/// part of the text; without one the body is UTF-8. A body that is already
/// well-formed UTF-8 becomes the text in place, without a copy; its
/// checked_prefix(), when set, must be well-formed UTF-8 ending on a
/// character boundary (see Utf8Progress), and is not read again.
String DecodeBody(Buffer bytes);

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_UTF_H_
