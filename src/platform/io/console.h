#ifndef URLCAT_PLATFORM_IO_CONSOLE_H_
#define URLCAT_PLATFORM_IO_CONSOLE_H_

#include "platform/io/text_writer.h"
#include "platform/text/string.h"

namespace System::IO {

/// The process's standard streams.
class Console {
 public:
  /// Makes sure that descriptors 0, 1 and 2 are open, so that nothing the
  /// process opens later (a libcurl socket pair, a file) can take one of
  /// their places and receive what was meant for the stream. Each one that
  /// is not open is opened on /dev/null (on an empty memory file where
  /// there is no /dev/null). A standard output that was not open stays
  /// refused: Out then throws IOException on every write, as a write to a
  /// closed descriptor does. A standard error that was not open takes what
  /// is written to it and drops it. Call it first thing, before anything
  /// opens a descriptor. Throws IOException when no descriptor can be had.
  /// On Windows, where nothing opened later becomes a standard handle, a
  /// missing standard output is refused in the same way, and a closed
  /// standard error drops what is written to it.
  static void OpenStandardStreams();

  /// Writes `text` to standard output, with nothing after it (see
  /// TextWriter::Write): as it is into a pipe, a file or a device; to a
  /// terminal (a console on Windows) in the form that cannot drive it
  /// (Text::TerminalText), a piece at a time.
  static void Write(const Text::String& text);

  static TextWriter Out;
  static const TextWriter Error;
};

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_CONSOLE_H_
