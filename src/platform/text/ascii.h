// Small string helpers for protocol text, where case does not count for
// ASCII letters (schemes, host names, header names).
#ifndef URLCAT_PLATFORM_TEXT_ASCII_H_
#define URLCAT_PLATFORM_TEXT_ASCII_H_

#include <string>
#include <string_view>

namespace System::Text {

/// Whether `c` is an ASCII digit or letter (never by locale).
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// `c` in lower case, for ASCII letters only (never by locale).
inline char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `text` with its ASCII letters in lower case.
inline std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLowerAscii(c);
  return lower;
}

/// Whether `a` and `b` are the same but for the case of ASCII letters.
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

/// Whether `text` begins with `prefix`, but for the case of ASCII letters.
inline bool StartsWithIgnoreCase(std::string_view text,
                                 std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_ASCII_H_
