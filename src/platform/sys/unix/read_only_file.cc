#include "platform/io/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace System::IO {

int ReadOnlyFile::Open(const std::string& path) {
  Close();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  handle_ = fd;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    Close();
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    Close();
    return EISDIR;
  }
  if (S_ISREG(info.st_mode)) size_ = static_cast<uint64_t>(info.st_size);
  return 0;
}

int64_t ReadOnlyFile::Read(char* into, size_t n) {
  for (;;) {
    const ssize_t got = read(static_cast<int>(handle_), into, n);
    if (got >= 0) return got;
    if (errno != EINTR) return -errno;
  }
}

void ReadOnlyFile::Close() noexcept {
  if (handle_ != kNone) close(static_cast<int>(handle_));
  handle_ = kNone;
  size_.reset();
}

}  // namespace System::IO
