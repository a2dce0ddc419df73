// Memory files on Linux: memfd_create, filled with write(), which lets the
// kernel allocate the pages itself.
#include "platform/memory/memory_file.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace System {

FileDescriptor CreateMemoryFile(const std::string& name) {
  rlimit file_size;
  if (getrlimit(RLIMIT_FSIZE, &file_size) == 0 &&
      file_size.rlim_cur != RLIM_INFINITY) {
    return FileDescriptor();
  }
  return FileDescriptor(memfd_create(name.c_str(), MFD_CLOEXEC));
}

void AppendToMemoryFile(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // ENOMEM, ENOSPC: the memory the bytes need is not there.
      throw std::bad_alloc();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

const char* MapMemoryFile(int fd, size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  return static_cast<const char*>(mapped);
}

void UnmapMemoryFile(const char* data, size_t size) {
  munmap(const_cast<char*>(data), size);
}

}  // namespace System
