// Making outside text safe to show on a terminal, in one line.
#ifndef URLCAT_PLATFORM_TEXT_ESCAPE_H_
#define URLCAT_PLATFORM_TEXT_ESCAPE_H_

#include <string>
#include <string_view>

namespace System::Text {

/// Returns `text` with control characters (C0, DEL, C1) and bytes that are
/// not UTF-8 written as \xNN or \u00NN escapes, so that a server's or a
/// user's text can neither break the line nor drive the terminal.
std::string EscapeControls(std::string_view text);

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_ESCAPE_H_
