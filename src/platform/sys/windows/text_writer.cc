// TextWriter on Windows. Into a pipe or a file the UTF-8 bytes go out
// unchanged, by WriteFile until all is written; into a console the text
// goes as UTF-16 by WriteConsoleW, which shows every character whatever
// the console's code page.
#include "platform/io/text_writer.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/base/system_error.h"
#include "platform/sys/windows/wide.h"

namespace System::IO {
namespace {

// Pieces small enough for one call of either kind.
constexpr size_t kFilePiece = 1 << 30;
constexpr size_t kConsolePiece = 1 << 14;

const char* StreamName(int fd) {
  return fd == 1 ? "standard output" : fd == 2 ? "standard error" : "a file";
}

[[noreturn]] void ThrowWriteError(int fd, int error) {
  throw IOException(std::string("Could not write to ") + StreamName(fd) + ": " +
                    ErrorText(error));
}

// A write that failed. Standard error refused for its handle, as a closed
// one is, loses what was written to it, as a closed one does on Linux
// (opened on /dev/null there): the status still tells.
void WriteFailed(int fd) {
  const int error = ErrnoOf(static_cast<long>(GetLastError()));
  if (fd == 2 && error == EBADF) return;
  ThrowWriteError(fd, error);
}

HANDLE HandleOf(int fd) {
  return GetStdHandle(fd == 1   ? STD_OUTPUT_HANDLE
                      : fd == 2 ? STD_ERROR_HANDLE
                                : STD_INPUT_HANDLE);
}

// The end of the longest prefix of `text`, at most `most` bytes, that
// does not cut a UTF-8 sequence.
size_t WholeCharacters(std::string_view text, size_t most) {
  if (text.size() <= most) return text.size();
  size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
    --end;
  }
  return end == 0 ? most : end;
}

void WriteToConsole(int fd, HANDLE console, std::string_view text) {
  while (!text.empty()) {
    const size_t piece = WholeCharacters(text, kConsolePiece);
    const std::wstring wide = Widen(text.substr(0, piece));
    const wchar_t* at = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(console, at, left, &written, nullptr)) {
        WriteFailed(fd);
        return;
      }
      at += written;
      left -= written;
    }
    text.remove_prefix(piece);
  }
}

}  // namespace

void TextWriter::Write(std::string_view text) const {
  if (refusing_) ThrowWriteError(fd_, EBADF);
  const HANDLE handle = HandleOf(fd_);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    // A process started without this stream: what goes to standard
    // error is lost, as into a closed one on Linux; standard output
    // fails.
    if (fd_ == 2) return;
    ThrowWriteError(fd_, EBADF);
  }
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    WriteToConsole(fd_, handle, text);
    return;
  }
  // At least one call, even for nothing: a handle that was closed refuses
  // a write of nothing too, as on Linux.
  do {
    const DWORD piece =
        static_cast<DWORD>(text.size() < kFilePiece ? text.size() : kFilePiece);
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), piece, &written, nullptr)) {
      WriteFailed(fd_);
      return;
    }
    text.remove_prefix(written);
  } while (!text.empty());
}

void TextWriter::Write(const ByteStore& bytes) const { Write(bytes.View()); }

bool TextWriter::IsNullDevice() const { return false; }

bool TextWriter::IsTerminal() const {
  const HANDLE handle = HandleOf(fd_);
  DWORD mode = 0;
  return !refusing_ && handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleMode(handle, &mode) != 0;
}

// Windows' line end.
void TextWriter::WriteLine(std::string_view text) const {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  Write(line);
}

}  // namespace System::IO
