#ifndef URLCAT_PLATFORM_MEMORY_BYTE_STORE_H_
#define URLCAT_PLATFORM_MEMORY_BYTE_STORE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/memory/buffer.h"
#include "platform/memory/file_descriptor.h"

namespace System {

/// Bytes appended once and then handed out whole, meant for a large text
/// that is written out by file descriptor. Past a small size the bytes live
/// in an anonymous memory file (memfd) filled with write(): the kernel
/// allocates its pages itself, without a page fault per page from user
/// space and without clearing a page that is written whole, and standard
/// output can take them by splice or sendfile. Where memfd_create is
/// refused (or a file size limit is set, which a memfd would meet), the
/// bytes live in a Buffer instead, as they always do on Windows. Move-only.
class ByteStore {
 public:
  ByteStore() = default;
  ByteStore(ByteStore&& other) noexcept;
  ByteStore& operator=(ByteStore&& other) noexcept;
  ByteStore(const ByteStore&) = delete;
  ByteStore& operator=(const ByteStore&) = delete;
  ~ByteStore();

  /// Appends `bytes`. Throws std::bad_alloc when no memory is left for
  /// them.
  void Append(std::string_view bytes);

  size_t size() const { return size_; }

  /// The memory file holding the bytes, from offset 0, or -1 while they are
  /// in memory of the process's own (see View).
  int fd() const { return file_.get(); }

  /// All the bytes. A memory file is mapped on first call; the view lasts
  /// until the next Append or the store's end.
  std::string_view View() const;

 private:
  void Spill();
  void Unmap() const;

  std::string small_;
  Buffer large_;         // where no memory file can be had
  FileDescriptor file_;  // the memory file, once there is one
  bool no_file_ = false;
  size_t size_ = 0;
  mutable const char* mapped_ = nullptr;
  mutable size_t mapped_size_ = 0;
};

}  // namespace System

#endif  // URLCAT_PLATFORM_MEMORY_BYTE_STORE_H_
