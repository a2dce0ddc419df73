#include "platform/buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace System {
namespace {

constexpr size_t kMinCapacity = 64 * 1024;
// Past this size, first touches of 4 KiB pages dominate the cost of filling
// the buffer; huge pages cut that by about five.
constexpr size_t kHugePageThreshold = 2 * 1024 * 1024;

size_t RoundToPages(size_t n) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (n > SIZE_MAX - page) throw std::bad_alloc();
  return (n + page - 1) / page * page;
}

void AdviseHugePages(char* data, size_t capacity) {
  if (capacity >= kHugePageThreshold) {
    // Only advice: where huge pages are off, nothing changes.
    madvise(data, capacity, MADV_HUGEPAGE);
  }
}

}  // namespace

Buffer::Buffer() = default;

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    // Takes over the old memory, which is released when this block ends.
    Buffer dying(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

Buffer::~Buffer() {
  if (data_ != nullptr) munmap(data_, capacity_);
}

void Buffer::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  capacity = RoundToPages(capacity < kMinCapacity ? kMinCapacity : capacity);
  void* mapped;
  if (data_ == nullptr) {
    // Address space only (MAP_NORESERVE): a length a server announced is
    // not yet memory anyone should have to account for.
    mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  } else {
    // mremap moves the pages themselves: what the buffer holds is never
    // copied, however large it has grown.
    mapped = mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
  }
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(mapped);
  capacity_ = capacity;
  AdviseHugePages(data_, capacity_);
}

char* Buffer::PrepareAppend(size_t n) {
  if (n > capacity_ - size_) {
    if (n > SIZE_MAX / 2 - size_) throw std::bad_alloc();
    // With 90 of 100 bytes used, adding 20 reserves 200; adding 200 reserves 290.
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
