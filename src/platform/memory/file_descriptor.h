// One owner for a file descriptor.
#ifndef URLCAT_PLATFORM_MEMORY_FILE_DESCRIPTOR_H_
#define URLCAT_PLATFORM_MEMORY_FILE_DESCRIPTOR_H_

#include <utility>

namespace System {

/// Closes `fd` (sys/).
void CloseDescriptor(int fd) noexcept;

/// Owns a descriptor and closes it once, in its destructor or in reset().
/// Move-only; -1 owns nothing.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }

  int get() const { return fd_; }
  /// Closes what it owns, and owns `fd` instead.
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) CloseDescriptor(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

}  // namespace System

#endif  // URLCAT_PLATFORM_MEMORY_FILE_DESCRIPTOR_H_
