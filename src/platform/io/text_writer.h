#ifndef URLCAT_PLATFORM_IO_TEXT_WRITER_H_
#define URLCAT_PLATFORM_IO_TEXT_WRITER_H_

#include <string_view>

#include "platform/memory/byte_store.h"

namespace System::IO {

/// Writes text to a file descriptor (on Windows, to the standard handle of
/// that number), unbuffered: each call is complete when it returns. On
/// Windows a console gets the text as UTF-16 (WriteConsoleW), anything
/// else the UTF-8 bytes unchanged, and WriteLine ends a line with CR LF.
class TextWriter {
 public:
  explicit constexpr TextWriter(int fd) : fd_(fd) {}

  /// A writer for `fd` that refuses every write, as writes to a closed
  /// descriptor are refused (IOException, "Bad file descriptor"), even
  /// one of nothing: for a descriptor that was closed when the process
  /// began and holds something else now.
  static constexpr TextWriter Refusing(int fd) {
    TextWriter writer(fd);
    writer.refusing_ = true;
    return writer;
  }

  /// Writes all of `text`, across partial writes and interruptions; on a
  /// non-blocking descriptor it waits whenever the descriptor is full. A
  /// large text goes into a pipe by reference (vmsplice), so its memory
  /// must not change until the reader has taken it. Throws
  /// IOException when the descriptor refuses it (a full disk, a closed
  /// descriptor). A reader that has closed its pipe ends the process with
  /// SIGPIPE, unless the signal is ignored; then this throws too.
  void Write(std::string_view text) const;

  /// Writes all of `bytes`, as Write(std::string_view) does. Bytes held in
  /// a memory file go by reference where the descriptor allows it: into a
  /// pipe by splice, into a file or a device by sendfile; elsewhere they
  /// are copied.
  void Write(const ByteStore& bytes) const;

  /// Writes `text` and a line end, in one write.
  void WriteLine(std::string_view text) const;

  /// Whether the descriptor is a terminal (on Windows, a console), where
  /// what is written is not only shown but obeyed.
  bool IsTerminal() const;

  /// Whether the descriptor is the null device (/dev/null, known by its
  /// device number, not by a name), from which nothing written can ever be
  /// read. Never on Windows, whose NUL is not told apart from other
  /// character devices.
  bool IsNullDevice() const;

 private:
  // Writes bytes held in a memory file.
  void WriteFile(const ByteStore& bytes) const;

  int fd_;
  bool refusing_ = false;
};

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_TEXT_WRITER_H_
