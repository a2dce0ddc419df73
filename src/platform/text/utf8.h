// UTF-8 checked and repaired, following the WHATWG Encoding Standard's
// UTF-8 decoder: each maximal subpart of an ill-formed sequence becomes
// U+FFFD, and well-formed input passes through byte for byte.
#ifndef URLCAT_PLATFORM_TEXT_UTF8_H_
#define URLCAT_PLATFORM_TEXT_UTF8_H_

#include <cstddef>
#include <string_view>

#include "platform/memory/buffer.h"

namespace System::Text {

/// Returns the offset of the first byte that does not belong to well-formed
/// UTF-8 (overlong forms, surrogates and values above U+10FFFF are
/// ill-formed, as is a sequence cut off by the end), or bytes.size() when
/// all of it is well-formed.
size_t FindInvalidUtf8(std::string_view bytes);

/// Appends `bytes` decoded as UTF-8 to `out`, each maximal subpart of an
/// ill-formed sequence replaced by one U+FFFD.
void DecodeUtf8(std::string_view bytes, Buffer& out);

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_UTF8_H_
