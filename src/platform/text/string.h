#ifndef URLCAT_PLATFORM_TEXT_STRING_H_
#define URLCAT_PLATFORM_TEXT_STRING_H_

#include <string_view>
#include <utility>

#include "platform/memory/byte_store.h"

namespace System::Text {

/// Text as UTF-8 bytes, held in a ByteStore it owns, so that it can be
/// written out by file descriptor without passing through the process.
/// Move-only.
class String {
 public:
  String() = default;
  explicit String(ByteStore bytes) : bytes_(std::move(bytes)) {}

  /// The text's bytes; see ByteStore::View for how long the view lasts.
  std::string_view View() const { return bytes_.View(); }

  /// Where the text's bytes are held.
  const ByteStore& Bytes() const { return bytes_; }

 private:
  ByteStore bytes_;
};

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_STRING_H_
