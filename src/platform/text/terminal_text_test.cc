#include "platform/text/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace System::Text {
namespace {

// Unicode's pictures of the controls, as the shown form writes them.
const std::string kEscPicture = "\xe2\x90\x9b";  // U+241B
const std::string kCrPicture = "\xe2\x90\x8d";   // U+240D
const std::string kBelPicture = "\xe2\x90\x87";  // U+2407

struct Case {
  const char* name;
  std::string text;
  std::string shown;
};

const Case kCases[] = {
    {"plain text and letters beyond ASCII",
     "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
     "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
    {"colours and weights pass",
     "\x1b[1;31mred\x1b[0m \x1b[m \x1b[38:2::255:0:0mx",
     "\x1b[1;31mred\x1b[0m \x1b[m \x1b[38:2::255:0:0mx"},
    {"tab, line feed, CR LF", "a\tb\nc\r\nd", "a\tb\nc\r\nd"},
    {"the overwrite trick", "echo evil\n\x1b[1A\x1b[2Kecho fine\n",
     "echo evil\n" + kEscPicture + "[1A" + kEscPicture + "[2Kecho fine\n"},
    {"a lone CR rewrites the line", "evil\rfine\n",
     "evil" + kCrPicture + "fine\n"},
    {"CR before CR LF", "a\r\r\nb", "a" + kCrPicture + "\r\nb"},
    {"window title (OSC 0)", "\x1b]0;owned\x07",
     kEscPicture + "]0;owned" + kBelPicture},
    {"link (OSC 8)", "\x1b]8;;http://evil/\x1b\\safe\x1b]8;;\x1b\\",
     kEscPicture + "]8;;http://evil/" + kEscPicture + "\\safe" + kEscPicture +
         "]8;;" + kEscPicture + "\\"},
    {"clipboard (OSC 52)", "\x1b]52;c;ZWNobw==\x07",
     kEscPicture + "]52;c;ZWNobw==" + kBelPicture},
    {"DCS", "\x1bP$q m\x1b\\", kEscPicture + "P$q m" + kEscPicture + "\\"},
    {"CSI with odd parameters", "\x1b[?1049h\x1b[>c\x1b[1;2 m\x1b[6n",
     kEscPicture + "[?1049h" + kEscPicture + "[>c" + kEscPicture + "[1;2 m" +
         kEscPicture + "[6n"},
    {"charset switch (ESC ( 0, SO)", "\x1b(0\x0e",
     kEscPicture + "(0\xe2\x90\x8e"},
    {"a lone ESC at the end", "text\x1b", "text" + kEscPicture},
    {"an SGR cut off at the end", "text\x1b[31", "text" + kEscPicture + "[31"},
    {"an SGR too long to be one", "\x1b[" + std::string(200, '1') + "m",
     kEscPicture + "[" + std::string(200, '1') + "m"},
    {"C0, DEL", std::string("\x00\x01\x08\x7f", 4),
     "\xe2\x90\x80\xe2\x90\x81\xe2\x90\x88\xe2\x90\xa1"},
    {"C1 controls as their seven-bit form",
     "\xc2\x9b"
     "2J \xc2\x9d"
     "0;x \xc2\x80",
     kEscPicture + "[2J " + kEscPicture + "]0;x " + kEscPicture + "@"},
    {"U+00A0 to U+00BF pass", "\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},
    {"a picture itself passes", kEscPicture + "[2J", kEscPicture + "[2J"},
};

bool EndsOnAWholeCharacter(const std::string& text) {
  size_t start = text.size();
  while (start > 0 &&
         (static_cast<unsigned char>(text[start - 1]) & 0xc0) == 0x80) {
    --start;
  }
  if (start == 0) return text.empty();
  const auto lead = static_cast<unsigned char>(text[start - 1]);
  const size_t length = lead >= 0xf0   ? 4
                        : lead >= 0xe0 ? 3
                        : lead >= 0xc0 ? 2
                                       : 1;
  return text.size() - (start - 1) == length;
}

TEST(TerminalTextTest, ShowsWhatCannotDriveTheTerminal) {
  for (const Case& c : kCases) {
    EXPECT_EQ(ShownOnTerminal(c.text), c.shown) << c.name;
  }
}

// A body reaches the terminal a piece at a time: wherever a piece ends,
// inside a sequence, a CR LF or a character, the shown form is the same,
// and every piece shown ends on a whole character.
TEST(TerminalTextTest, TheShownFormIsTheSameWhereverAPieceEnds) {
  for (const Case& c : kCases) {
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      TerminalText shown;
      const std::string first = shown.Show(c.text.substr(0, cut));
      const std::string second = shown.Show(c.text.substr(cut));
      const std::string end = shown.Finish();
      EXPECT_EQ(first + second + end, c.shown) << c.name << ", cut at " << cut;
      for (const std::string* piece : {&first, &second}) {
        EXPECT_TRUE(EndsOnAWholeCharacter(*piece))
            << c.name << ", cut at " << cut;
      }
    }
  }
}

}  // namespace
}  // namespace System::Text
