#include "platform/memory/file_descriptor.h"

#include <unistd.h>

namespace System {

void CloseDescriptor(int fd) noexcept { close(fd); }

}  // namespace System
