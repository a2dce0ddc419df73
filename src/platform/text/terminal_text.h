// A body's text as a terminal shows it: so that it cannot drive the
// terminal. A terminal obeys what it is sent: escape sequences move the
// cursor back over what was shown, set the window's title, write the
// clipboard, make links whose text names another place than they lead
// to, or make the terminal answer as if the user typed. Only colours and
// weights (SGR, ESC [ ... m, as `less -R` lets them through) reach it as
// they are; every other control is shown as a picture of itself.
#ifndef URLCAT_PLATFORM_TEXT_TERMINAL_TEXT_H_
#define URLCAT_PLATFORM_TEXT_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace System::Text {

/// The shown form of UTF-8 text, a piece at a time (a piece may end inside
/// a character or a sequence: that part is held for the next one):
///  - tab, line feed, and a carriage return before a line feed, as they
///    are;
///  - ESC [ with digits, ';' and ':' and then 'm' (SGR), as it is;
///  - any other C0 control, DEL, and ESC that starts anything else, as its
///    picture from Unicode's Control Pictures block (U+2400 + the code,
///    U+2421 for DEL: "␛", "␇", "␍"), after which the rest of the sequence
///    is plain text;
///  - a C1 control (U+0080 to U+009F), as the seven-bit form it stands
///    for: "␛" and the character 0x40 below it (U+009B, CSI, is "␛[").
/// Pictures take one column each, as the control's caret form would take
/// two, so what is shown keeps its columns; and a picture cannot be
/// mistaken for the two characters "^[", which a text may hold.
class TerminalText {
 public:
  /// The shown form of `piece`, up to where it can be decided.
  std::string Show(std::string_view piece);

  /// The shown form of what is still held: at the end of the text.
  std::string Finish();

 private:
  std::string Shown(std::string_view text, bool last);

  std::string held_;
};

/// The shown form of a whole text.
std::string ShownOnTerminal(std::string_view text);

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_TERMINAL_TEXT_H_
