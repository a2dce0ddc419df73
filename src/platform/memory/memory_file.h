// A file that lives in memory only: where a large text waits to be written
// out by descriptor (see ByteStore). One implementation per system.
#ifndef URLCAT_PLATFORM_MEMORY_MEMORY_FILE_H_
#define URLCAT_PLATFORM_MEMORY_MEMORY_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/memory/file_descriptor.h"

namespace System {

/// A new, empty memory file named `name`, or an empty descriptor where
/// none can be had: a system without them (Windows), a refusal, or a file
/// size limit (ulimit -f), which applies to a memory file too and would
/// end the process with SIGXFSZ past it.
FileDescriptor CreateMemoryFile(const std::string& name);

/// Appends all of `bytes` to the memory file `fd`. Throws std::bad_alloc
/// when the memory they need is not there.
void AppendToMemoryFile(int fd, std::string_view bytes);

/// The first `size` bytes of the memory file `fd`, mapped to read. Throws
/// std::bad_alloc when they cannot be mapped.
const char* MapMemoryFile(int fd, size_t size);

/// Ends a mapping that MapMemoryFile made.
void UnmapMemoryFile(const char* data, size_t size);

}  // namespace System

#endif  // URLCAT_PLATFORM_MEMORY_MEMORY_FILE_H_
