// Buffer on Linux: anonymous mappings, grown in place by mremap.
#include "platform/memory/buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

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

}  // namespace System
