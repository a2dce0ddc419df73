/*
 * Tests the leading bytes for a mark, then either converts into a fresh buffer or, when the
 * unchecked tail is valid UTF-8, hands over the input buffer with an offset past the mark.
 */
#include "platform/text/utf.h"

#include <utility>

namespace System::Text {
namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) {
  // substr clamps to the size, so input shorter than the mark compares unequal.
  return bytes.substr(0, mark.size()) == mark;
}

}  // namespace

String DecodeBody(Buffer bytes) {
  const std::string_view all = bytes.view();
  if (StartsWith(all, "\xFF\xFE") || StartsWith(all, "\xFE\xFF")) {
    Buffer text;
    DecodeUtf16(all.substr(2), all[0] == '\xFE', text);
    return String(std::move(text), 0);
  }
  const size_t offset = StartsWith(all, "\xEF\xBB\xBF") ? 3 : 0;
  const std::string_view utf8 = all.substr(offset);
  // What was checked as it arrived is not read again.
  const size_t checked =
      bytes.checked_prefix() > offset ? bytes.checked_prefix() : offset;
  const std::string_view unchecked = all.substr(checked);
  if (FindInvalidUtf8(unchecked) == unchecked.size()) {
    return String(std::move(bytes), offset);
  }
  Buffer text;
  // Repair restarts after the mark, since the new buffer needs the checked prefix too.
  DecodeUtf8(utf8, text);
  return String(std::move(text), 0);
}

}  // namespace System::Text
