#include "platform/buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace System {
namespace {

constexpr size_t kMinCapacity = 64 * 1024;
// Past this size, first touches of 4 KiB pages dominate the cost of filling
// the buffer; huge pages cut that by about five.
constexpr size_t kHugePageThreshold = 2 * 1024 * 1024;

// Reservations this large are faulted in ahead of the writer, on another
// core; smaller ones fill too fast for a thread to pay.
constexpr size_t kPrefaultThreshold = 64 * 1024 * 1024;
// How far ahead of the bytes received memory is committed, and in what
// steps. A length that a server promises but never sends costs at most the
// window; an honest one keeps its head start.
constexpr size_t kPrefaultWindow = 32 * 1024 * 1024;
constexpr size_t kPrefaultStep = 8 * 1024 * 1024;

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

// Commits [0, target) of a mapping, one step at a time, on its own thread.
// The writer moves the target on as bytes arrive; stopping waits for one
// step at most.
class Buffer::Prefaulter {
 public:
  Prefaulter(char* data, size_t capacity)
      : data_(data), capacity_(capacity), target_(Clamp(kPrefaultWindow)) {
    thread_ = std::thread([this] { Run(); });
  }

  ~Prefaulter() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // Commits up to `written` plus the window; returns the size at which to
  // call again.
  size_t Advance(size_t written) {
    const size_t target = Clamp(written + kPrefaultWindow);
    {
      std::lock_guard lock(mutex_);
      target_ = std::max(target_, target);
    }
    wake_.notify_one();
    return target == capacity_ ? SIZE_MAX : written + kPrefaultStep;
  }

 private:
  size_t Clamp(size_t n) const { return std::min(n, capacity_); }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || done_ < target_; });
      if (stop_) return;
      const size_t from = done_;
      const size_t to = std::min(target_, from + kPrefaultStep);
      lock.unlock();
      madvise(data_ + from, to - from, MADV_POPULATE_WRITE);
      lock.lock();
      done_ = to;
    }
  }

  char* const data_;
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  size_t target_;
  size_t done_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

Buffer::Buffer() = default;

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      checked_prefix_(std::exchange(other.checked_prefix_, 0)),
      prefaulter_(std::move(other.prefaulter_)),
      advance_at_(std::exchange(other.advance_at_, SIZE_MAX)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    Buffer dying(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    checked_prefix_ = std::exchange(other.checked_prefix_, 0);
    prefaulter_ = std::move(other.prefaulter_);
    advance_at_ = std::exchange(other.advance_at_, SIZE_MAX);
  }
  return *this;
}

Buffer::~Buffer() {
  StopPrefault();
  if (data_ != nullptr) munmap(data_, capacity_);
}

void Buffer::StopPrefault() {
  prefaulter_.reset();
  advance_at_ = SIZE_MAX;
}

void Buffer::AdvancePrefault() {
  if (prefaulter_) {
    advance_at_ = prefaulter_->Advance(size_);
  } else {
    advance_at_ = SIZE_MAX;
  }
}

void Buffer::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  capacity = RoundToPages(capacity < kMinCapacity ? kMinCapacity : capacity);
  // The mapping may move: nothing may touch it meanwhile.
  StopPrefault();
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
  if (size_ == 0 && capacity_ >= kPrefaultThreshold) {
    // A large body announced up front: fault its memory in on the other
    // core while the bytes arrive, instead of one page at a time in the
    // writer's path, but never more than a window ahead of them.
    try {
      prefaulter_ = std::make_unique<Prefaulter>(data_, capacity_);
      advance_at_ = kPrefaultStep;
    } catch (const std::system_error&) {
      // Only a head start: without a thread the writer faults pages itself.
    }
  }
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
