#ifndef URLCAT_PLATFORM_TEXT_STRING_H_
#define URLCAT_PLATFORM_TEXT_STRING_H_

#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/buffer.h"

namespace System::Text {

/// Text as UTF-8 bytes, held in a Buffer it owns. A string made from a body
/// that needed no decoding keeps the body's own buffer, so the text costs no
/// second copy of it. Move-only.
class String {
 public:
  String() = default;

  /// Takes `storage`; the text is its bytes from `offset` to its end.
  String(Buffer storage, size_t offset)
      : storage_(std::move(storage)), offset_(offset) {}

  std::string_view View() const { return storage_.view().substr(offset_); }

  /// The buffer the text lives in, for tests that check it was not copied.
  const char* StorageData() const { return storage_.data(); }

 private:
  Buffer storage_;
  size_t offset_ = 0;
};

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_STRING_H_
