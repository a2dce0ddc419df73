// Windows has no memory file that standard output could take by reference
// (nothing like splice or sendfile from one): a large text waits in a
// Buffer of the process's own, committed as it grows.
#include "platform/memory/memory_file.h"

#include <new>

namespace System {

FileDescriptor CreateMemoryFile(const std::string&) { return FileDescriptor(); }

// Never reached: there is never a memory file to write or map.
void AppendToMemoryFile(int, std::string_view) { throw std::bad_alloc(); }
const char* MapMemoryFile(int, size_t) { throw std::bad_alloc(); }
void UnmapMemoryFile(const char*, size_t) {}

}  // namespace System
