#include "platform/text/terminal_text.h"

#include <utility>

namespace System::Text {
namespace {

constexpr char kEsc = '\x1b';

// Parameters an SGR sequence may hold before its 'm'; a longer one is no
// colour a terminal would take, and is shown.
constexpr size_t kLongestSgr = 128;

bool IsSgrParameter(char c) {
  return (c >= '0' && c <= '9') || c == ';' || c == ':';
}

// U+2400 + `code` (U+2421 for DEL), in UTF-8.
void AppendPicture(std::string& out, unsigned char code) {
  out += "\xe2\x90";
  out += static_cast<char>(code == 0x7f ? 0xa1 : 0x80 + code);
}

// Passes as it is: printable ASCII and every byte of a character beyond
// it, but the lead byte of U+0080 to U+00BF (0xC2), which may start a C1
// control.
bool IsPlain(unsigned char c) {
  return (c >= 0x20 && c < 0x7f) || (c >= 0x80 && c != 0xc2);
}

// How many bytes at the end of `text` are a character that has not
// arrived whole.
size_t IncompleteTail(std::string_view text) {
  size_t back = 0;
  while (back < text.size() && back < 4) {
    const auto c = static_cast<unsigned char>(text[text.size() - 1 - back]);
    if ((c & 0xc0) != 0x80) {
      const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
      return length > back + 1 ? back + 1 : 0;
    }
    ++back;
  }
  return 0;
}

}  // namespace

std::string TerminalText::Show(std::string_view piece) {
  if (held_.empty()) return Shown(piece, false);
  std::string text = std::move(held_);
  held_.clear();
  text.append(piece);
  return Shown(text, false);
}

std::string TerminalText::Finish() {
  std::string text = std::move(held_);
  held_.clear();
  return Shown(text, true);
}

std::string TerminalText::Shown(std::string_view text, bool last) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  const size_t end = last ? text.size() : text.size() - IncompleteTail(text);
  size_t i = 0;
  // Holds the rest from `from` for the next piece.
  auto hold = [&](size_t from) {
    held_.assign(text.substr(from));
    i = text.size();
  };
  while (i < end) {
    size_t run = i;
    while (run < end && IsPlain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.substr(i, run - i));
    i = run;
    if (i >= end) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\t' || c == '\n') {
      out += static_cast<char>(c);
      ++i;
    } else if (c == '\r') {
      if (i + 1 >= end && !last) {
        hold(i);
      } else if (i + 1 < end && text[i + 1] == '\n') {
        out += "\r\n";
        i += 2;
      } else {
        AppendPicture(out, c);
        ++i;
      }
    } else if (c == kEsc) {
      size_t j = i + 1;
      if (j < end && text[j] == '[') {
        ++j;
        while (j < end && j - i < kLongestSgr && IsSgrParameter(text[j])) ++j;
      }
      if (j >= end && !last && j - i < kLongestSgr) {
        hold(i);  // undecided until more arrives
      } else if (j < end && j > i + 1 && text[j] == 'm') {
        out.append(text.substr(i, j + 1 - i));
        i = j + 1;
      } else {
        AppendPicture(out, c);
        ++i;
      }
    } else if (c == 0xc2) {
      // A character cut off at a piece's end is held (IncompleteTail);
      // only text that is not UTF-8 can end in its lead byte.
      if (i + 1 >= end) {
        out += "\xef\xbf\xbd";
        ++i;
        continue;
      }
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        AppendPicture(out, kEsc);
        out += static_cast<char>(next - 0x40);
      } else {
        out.append(text.substr(i, 2));
      }
      i += 2;
    } else {
      AppendPicture(out, c);  // the other C0 controls, DEL
      ++i;
    }
  }
  if (i < text.size()) hold(i);
  return out;
}

std::string ShownOnTerminal(std::string_view text) {
  TerminalText shown;
  std::string out = shown.Show(text);
  out += shown.Finish();
  return out;
}

}  // namespace System::Text
