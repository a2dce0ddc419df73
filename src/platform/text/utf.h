// A body decoded into UTF-8 text: the byte-order mark picks the decoder
// (utf8.h, utf16.h), as the WHATWG Encoding Standard's decode does.
#ifndef URLCAT_PLATFORM_TEXT_UTF_H_
#define URLCAT_PLATFORM_TEXT_UTF_H_

#include "platform/buffer.h"
#include "platform/text/string.h"
#include "platform/text/utf16.h"
#include "platform/text/utf8.h"

namespace System::Text {

/// Decodes a whole body as text. A byte-order mark at the very start
/// (EF BB BF, FF FE, FE FF) selects UTF-8, UTF-16LE or UTF-16BE and is not
/// part of the text; without one the body is UTF-8. A body that is already
/// well-formed UTF-8 becomes the text in place, without a copy; its
/// checked_prefix(), when set, must be well-formed UTF-8 ending on a
/// character boundary (see Utf8Progress), and is not read again.
String DecodeBody(Buffer bytes);

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_UTF_H_
