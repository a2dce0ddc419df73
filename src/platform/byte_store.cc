#include "platform/byte_store.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "platform/program_identity.h"

namespace System {
namespace {

// Below this, a memory file costs more system calls than the bytes are
// worth.
constexpr size_t kSmall = 64 * 1024;

// A memory file, or -1 where none can be had. A file size limit (ulimit -f)
// applies to a memory file too, and a write past it raises SIGXFSZ: with
// one set, the bytes stay in the process's own memory, where the limit
// does not reach.
int MakeMemoryFile() {
  rlimit file_size;
  if (getrlimit(RLIMIT_FSIZE, &file_size) == 0 &&
      file_size.rlim_cur != RLIM_INFINITY) {
    return -1;
  }
  return memfd_create((Program().name + "-text").c_str(), MFD_CLOEXEC);
}

}  // namespace

ByteStore::ByteStore(ByteStore&& other) noexcept
    : small_(std::move(other.small_)),
      large_(std::move(other.large_)),
      file_(std::move(other.file_)),
      no_file_(std::exchange(other.no_file_, false)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      mapped_size_(std::exchange(other.mapped_size_, 0)) {
  // A moved-from string has unspecified contents, while size_ is now 0, so it is emptied
  // explicitly.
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
    munmap(const_cast<char*>(mapped_), mapped_size_);
    mapped_ = nullptr;
    mapped_size_ = 0;
  }
}

void ByteStore::Spill() {
  file_.reset(MakeMemoryFile());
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
  while (!bytes.empty()) {
    const ssize_t written = write(file_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      // ENOMEM, ENOSPC: the memory the bytes need is not there.
      throw std::bad_alloc();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += static_cast<size_t>(written);
  }
}

std::string_view ByteStore::View() const {
  if (file_.get() < 0) {
    return no_file_ ? large_.view() : std::string_view(small_);
  }
  if (size_ == 0) return {};
  if (mapped_ == nullptr) {
    void* mapped = mmap(nullptr, size_, PROT_READ, MAP_SHARED, file_.get(), 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    mapped_ = static_cast<const char*>(mapped);
    mapped_size_ = size_;
  }
  return {mapped_, size_};
}

}  // namespace System
