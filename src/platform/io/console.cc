/*
 * Ties the two writers to the process's standard descriptors.
 */
#include "platform/io/console.h"

#include <unistd.h>

namespace System::IO {

const TextWriter Console::Out(STDOUT_FILENO);
const TextWriter Console::Error(STDERR_FILENO);

}  // namespace System::IO
