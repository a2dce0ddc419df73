/*
 * Escapes text in alternating steps: FindInvalidUtf8 bounds a well-formed run, which is scanned
 * for controls, then the byte that stopped it is escaped alone and the search resumes after it.
 */
#include "platform/text/escape.h"

#include <cstdio>

#include "platform/text/utf8.h"

namespace System::Text {
namespace {

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  out += escaped;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t valid = FindInvalidUtf8(text);
    for (size_t i = 0; i < valid; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x20 || byte == 0x7F) {
        AppendEscape(out, "\\x%02x", byte);
      } else if (byte == 0xC2 && i + 1 < valid &&
                 static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        // U+0080..U+009F: C1 controls, CSI among them.
        AppendEscape(out, "\\u%04x", static_cast<unsigned char>(text[++i]));
      } else {
        out += text[i];
      }
    }
    text.remove_prefix(valid);
    if (!text.empty()) {
      AppendEscape(out, "\\x%02x", static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace System::Text
