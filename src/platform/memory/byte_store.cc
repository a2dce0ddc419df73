#include "platform/memory/byte_store.h"

#include <new>
#include <utility>

#include "platform/memory/memory_file.h"

namespace System {
namespace {

// Below this, a memory file costs more system calls than the bytes are
// worth.
constexpr size_t kSmall = 64 * 1024;

}  // namespace

ByteStore::ByteStore(ByteStore&& other) noexcept
    : small_(std::move(other.small_)),
      large_(std::move(other.large_)),
      file_(std::move(other.file_)),
      no_file_(std::exchange(other.no_file_, false)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)) {
  other.small_.clear();
}

ByteStore& ByteStore::operator=(ByteStore&& other) noexcept {
  if (this != &other) {
    ByteStore dying(std::move(*this));
    small_ = std::move(other.small_);
    other.small_.clear();
    large_ = std::move(other.large_);
    file_ = std::move(other.file_);
    no_file_ = std::exchange(other.no_file_, false);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mapped_size_ = std::exchange(other.mapped_size_, 0);
  }
  return *this;
}

ByteStore::~ByteStore() { Unmap(); }

void ByteStore::Unmap() const {
  if (mapped_ != nullptr) {
    UnmapMemoryFile(mapped_, mapped_size_);
    mapped_ = nullptr;
    mapped_size_ = 0;
  }
}

void ByteStore::Spill() {
  file_ = CreateMemoryFile("text");
  // The small bytes move out, and their memory goes with them.
  const std::string held = std::exchange(small_, std::string());
  if (file_.get() < 0) {
    no_file_ = true;
    large_.Append(held.data(), held.size());
  } else {
    size_ = 0;
    Append(held);
  }
}

void ByteStore::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (file_.get() < 0 && !no_file_) {
    if (bytes.size() <= kSmall - small_.size()) {
      small_.append(bytes);
      size_ += bytes.size();
      return;
    }
    Spill();
  }
  if (no_file_) {
    large_.Append(bytes.data(), bytes.size());
    size_ = large_.size();
    return;
  }
  Unmap();
  AppendToMemoryFile(file_.get(), bytes);
  size_ += bytes.size();
}

std::string_view ByteStore::View() const {
  if (file_.get() < 0) {
    return no_file_ ? large_.view() : std::string_view(small_);
  }
  if (size_ == 0) return {};
  if (mapped_ == nullptr) {
    mapped_ = MapMemoryFile(file_.get(), size_);
    mapped_size_ = size_;
  }
  return {mapped_, size_};
}

}  // namespace System
