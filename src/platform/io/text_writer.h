#ifndef URLCAT_PLATFORM_IO_TEXT_WRITER_H_
#define URLCAT_PLATFORM_IO_TEXT_WRITER_H_

#include <string_view>

namespace System::IO {

/// Writes text to a file descriptor, unbuffered: each call is complete when
/// it returns.
class TextWriter {
 public:
  explicit constexpr TextWriter(int fd) : fd_(fd) {}

  /// Writes all of `text`, across partial writes and interruptions; on a
  /// non-blocking descriptor it waits whenever the descriptor is full. A
  /// large text goes into a pipe by reference (vmsplice), so its memory
  /// must not change until the reader has taken it. Throws
  /// IOException when the descriptor refuses it (a full disk, a closed
  /// descriptor). A reader that has closed its pipe ends the process with
  /// SIGPIPE, unless the signal is ignored; then this throws too.
  void Write(std::string_view text) const;

  /// Writes `text` and a line end, in one write.
  void WriteLine(std::string_view text) const;

 private:
  int fd_;
};

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_TEXT_WRITER_H_
