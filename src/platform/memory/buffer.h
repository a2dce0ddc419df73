#ifndef URLCAT_PLATFORM_MEMORY_BUFFER_H_
#define URLCAT_PLATFORM_MEMORY_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace System {

/// A growable byte buffer backed by anonymous memory mappings, meant for
/// bodies that may be very large. It grows in place with mremap (no copy of
/// what it holds) and asks for transparent huge pages once it is large.
/// Reserving costs address space only: memory is committed as bytes arrive.
/// Move-only; the mapping is released in the destructor.
class Buffer {
 public:
  Buffer();
  Buffer(Buffer&& other) noexcept;
  Buffer& operator=(Buffer&& other) noexcept;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_, size_}; }

  /// Makes room for at least `capacity` bytes in all. Throws std::bad_alloc
  /// when the address space cannot be had.
  void Reserve(size_t capacity);

  /// Appends `n` bytes, growing geometrically when needed.
  void Append(const char* bytes, size_t n);

  /// Returns room for at least `n` more bytes past size(); fill it and call
  /// Commit with the number of bytes written.
  char* PrepareAppend(size_t n);
  void Commit(size_t n) { size_ += n; }

  /// Forgets the contents, keeping the memory.
  void Clear() { size_ = 0; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace System

#endif  // URLCAT_PLATFORM_MEMORY_BUFFER_H_
