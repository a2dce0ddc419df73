#include "platform/memory/buffer.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

// What does not touch the system; Reserve and the destructor are the
// system's (unix/buffer.cc, windows/buffer.cc).
namespace System {

Buffer::Buffer() = default;

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    Buffer dying(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

char* Buffer::PrepareAppend(size_t n) {
  if (n > capacity_ - size_) {
    if (n > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    size_t wanted = size_ + n;
    Reserve(wanted > capacity_ * 2 ? wanted : capacity_ * 2);
  }
  return data_ + size_;
}

void Buffer::Append(const char* bytes, size_t n) {
  if (n == 0) return;
  std::memcpy(PrepareAppend(n), bytes, n);
  Commit(n);
}

}  // namespace System
