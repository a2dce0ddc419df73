// UTF-16 decoded into UTF-8, following the WHATWG Encoding Standard's
// UTF-16 decoders.
#ifndef URLCAT_PLATFORM_TEXT_UTF16_H_
#define URLCAT_PLATFORM_TEXT_UTF16_H_

#include <string_view>

#include "platform/memory/buffer.h"

namespace System::Text {

/// Appends `bytes` decoded as UTF-16 in the given byte order to `out`, as
/// UTF-8. An unpaired surrogate becomes U+FFFD; an odd final byte becomes
/// U+FFFD too (a single one when it follows an unpaired lead surrogate).
void DecodeUtf16(std::string_view bytes, bool big_endian, Buffer& out);

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_UTF16_H_
