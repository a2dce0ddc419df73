#ifndef URLCAT_PLATFORM_IO_CONSOLE_H_
#define URLCAT_PLATFORM_IO_CONSOLE_H_

#include "platform/io/text_writer.h"
#include "platform/text/string.h"

namespace System::IO {

/// The process's standard streams.
class Console {
 public:
  /// Writes `text` to standard output, with nothing after it (see
  /// TextWriter::Write).
  static void Write(const Text::String& text) { Out.Write(text.Bytes()); }

  static const TextWriter Out;
  static const TextWriter Error;
};

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_CONSOLE_H_
