#include "platform/io/console.h"

#include <windows.h>

namespace System::IO {

TextWriter Console::Out(1);
const TextWriter Console::Error(2);

// A Windows process started without a standard handle, or with one that
// was closed, has none that works, and nothing it opens later becomes one:
// there is nothing to open in its place. A standard output missing at the
// start stays refused, as on Linux, even for a write of nothing.
void Console::OpenStandardStreams() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool missing = out == nullptr || out == INVALID_HANDLE_VALUE;
  if (!missing) {
    SetLastError(NO_ERROR);
    missing =
        GetFileType(out) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR;
  }
  if (missing) Out = TextWriter::Refusing(1);
}

}  // namespace System::IO
