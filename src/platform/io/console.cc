#include "platform/io/console.h"

#include <string_view>

#include "platform/text/terminal_text.h"

namespace System::IO {
namespace {

// What goes to a terminal at once: large enough that writing costs no more
// than the terminal's drawing, small enough that the shown form of a large
// body is never held whole beside it.
constexpr size_t kTerminalPiece = 1 << 16;

}  // namespace

void Console::Write(const Text::String& text) {
  if (!Out.IsTerminal()) {
    Out.Write(text.Bytes());
    return;
  }
  std::string_view rest = text.Bytes().View();
  Text::TerminalText shown;
  while (!rest.empty()) {
    const std::string_view piece = rest.substr(0, kTerminalPiece);
    rest.remove_prefix(piece.size());
    const std::string out = shown.Show(piece);
    if (!out.empty()) Out.Write(out);
  }
  Out.Write(shown.Finish());
}

}  // namespace System::IO
