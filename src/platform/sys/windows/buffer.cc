// Buffer on Windows: one reservation of address space, committed as bytes
// arrive. Windows cannot move pages to a larger region as mremap does, so
// a buffer that grows large reserves enough for any body the memory budget
// allows; a small one reserves a little, and is copied once if it grows
// past that.
#include "platform/memory/buffer.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace System {
namespace {

constexpr size_t kMinCapacity = 64 * 1024;
// Address space is plentiful on 64-bit Windows (128 TiB): reserving it
// takes no memory and counts against no commit limit.
constexpr size_t kLargeReservation = size_t{1} << 40;
// What a buffer that starts small reserves; large reservations cost Windows
// (and Wine) more to make and to release.
constexpr size_t kSmallReservation = 4 * 1024 * 1024;
// Large buffers commit in steps, so that a body growing a little at a time
// does not ask Windows for pages a little at a time.
constexpr size_t kCommitStep = 2 * 1024 * 1024;

size_t RoundUp(size_t n, size_t unit) {
  if (n > SIZE_MAX - unit) throw std::bad_alloc();
  return (n + unit - 1) / unit * unit;
}

// The reserved size of the region at `data`.
size_t ReservedSize(char* data) {
  MEMORY_BASIC_INFORMATION info;
  size_t total = 0;
  char* at = data;
  while (VirtualQuery(at, &info, sizeof info) == sizeof info &&
         info.AllocationBase == data) {
    total += info.RegionSize;
    at += info.RegionSize;
  }
  return total;
}

}  // namespace

Buffer::~Buffer() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
}

void Buffer::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  capacity =
      RoundUp(capacity < kMinCapacity ? kMinCapacity : capacity, kMinCapacity);
  if (data_ != nullptr && capacity > ReservedSize(data_)) {
    // Past the reservation: a new one, large this time, and the bytes
    // copied over.
    Buffer larger;
    larger.Reserve(std::max(capacity, kSmallReservation + 1));
    std::memcpy(larger.data_, data_, size_);
    larger.size_ = size_;
    *this = std::move(larger);
    return;
  }
  if (data_ == nullptr) {
    const size_t reserve = capacity <= kSmallReservation  ? kSmallReservation
                           : capacity > kLargeReservation ? capacity
                                                          : kLargeReservation;
    void* region = VirtualAlloc(nullptr, reserve, MEM_RESERVE, PAGE_NOACCESS);
    if (region == nullptr) {
      region = VirtualAlloc(nullptr, capacity, MEM_RESERVE, PAGE_NOACCESS);
    }
    if (region == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(region);
  }
  const size_t reserved = ReservedSize(data_);
  const size_t commit = std::min(
      RoundUp(capacity, capacity < kCommitStep ? kMinCapacity : kCommitStep),
      reserved);
  if (VirtualAlloc(data_, commit, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    // The commit limit: the memory the bytes need is not there.
    throw std::bad_alloc();
  }
  capacity_ = commit;
}

}  // namespace System
