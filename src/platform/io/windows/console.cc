#include "platform/io/console.h"

#include <windows.h>

namespace System::IO {

TextWriter Console::Out(1);
const TextWriter Console::Error(2);

// A Windows process started without a standard handle has none, and
// nothing it opens later becomes one: there is nothing to open in its
// place. A standard output missing at the start stays refused, as on
// Linux.
void Console::OpenStandardStreams() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    Out = TextWriter::Refusing(1);
  }
}

}  // namespace System::IO
