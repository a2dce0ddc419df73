#ifndef URLCAT_PLATFORM_TEXT_ENCODING_H_
#define URLCAT_PLATFORM_TEXT_ENCODING_H_

namespace System::Text {

/// A character encoding, as handed to a StreamReader. UTF-8 is the only
/// one there is: a reader reads UTF-8 unless a byte-order mark selects
/// UTF-16.
class Encoding {
 public:
  /// UTF-8, with bad bytes replaced by U+FFFD.
  static const Encoding UTF8;

 private:
  constexpr Encoding() = default;
};

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_ENCODING_H_
