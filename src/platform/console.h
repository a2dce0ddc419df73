#ifndef URLCAT_PLATFORM_CONSOLE_H_
#define URLCAT_PLATFORM_CONSOLE_H_

#include <string_view>

#include "platform/system_string.h"

namespace System {
namespace IO {

/// Writes text to a file descriptor, unbuffered: each call is complete when
/// it returns.
class TextWriter {
 public:
  explicit constexpr TextWriter(int fd) : fd_(fd) {}

  /// Writes all of `text`, across partial writes and interruptions. Throws
  /// IOException when the descriptor refuses it (a full disk, a closed
  /// descriptor). A reader that has closed its pipe ends the process with
  /// SIGPIPE, unless the signal is ignored; then this throws too.
  void Write(std::string_view text) const;

  /// Writes `text` and a line end, in one write.
  void WriteLine(std::string_view text) const;

 private:
  int fd_;
};

}  // namespace IO

/// The process's standard streams.
class Console {
 public:
  /// Writes `text` to standard output, with nothing after it.
  static void Write(const String& text) { Out.Write(text.View()); }

  static const IO::TextWriter Out;
  static const IO::TextWriter Error;
};

}  // namespace System

#endif  // URLCAT_PLATFORM_CONSOLE_H_
