#include "platform/memory/file_descriptor.h"

#include <io.h>

namespace System {

void CloseDescriptor(int fd) noexcept { _close(fd); }

}  // namespace System
