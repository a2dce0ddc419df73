#ifndef URLCAT_PLATFORM_TEXT_ENCODING_H_
#define URLCAT_PLATFORM_TEXT_ENCODING_H_

#include <string_view>

namespace System::Text {

/// A character encoding, as handed to a StreamReader. UTF-8 is the only one
/// a reader is made with; a byte-order mark can still select UTF-16.
class Encoding {
 public:
  /// UTF-8, with bad bytes replaced by U+FFFD.
  static const Encoding UTF8;

  std::string_view WebName() const { return web_name_; }

 private:
  explicit constexpr Encoding(std::string_view web_name)
      : web_name_(web_name) {}
  std::string_view web_name_;
};

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_ENCODING_H_
