/*
 * Runs a table of inputs through EscapeControls and compares the whole result. C0 controls, DEL, a
 * C1 control and a stray byte turn into visible escapes, while printable ASCII and two-byte
 * letters pass unchanged; the single byte FF becomes four characters.
 */
#include "platform/text/escape.h"

#include <gtest/gtest.h>

namespace System::Text {
namespace {

TEST(EscapeControlsTest, OnlyControlsAndBadBytesAreEscaped) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain", "Not Found", "Not Found"},
      {"escape sequence", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"line breaks", "a\r\nb", "a\\x0d\\x0ab"},
      {"delete", "a\x7f", "a\\x7f"},
      {"c1 csi",
       "a\xC2\x9B"
       "2J",
       "a\\u009b2J"},
      {"non-ascii letters kept",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"bad byte",
       "a\xFF"
       "b",
       "a\\xffb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapeControls(c.input), c.expected);
  }
}

}  // namespace
}  // namespace System::Text
