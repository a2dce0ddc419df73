// A file opened by path to be read to its end: a regular file, a pipe, a
// device. One implementation per system.
#ifndef URLCAT_PLATFORM_IO_READ_ONLY_FILE_H_
#define URLCAT_PLATFORM_IO_READ_ONLY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace System::IO {

/// Owns the open file and closes it once. Move-only.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept
      : handle_(std::exchange(other.handle_, kNone)),
        size_(std::exchange(other.size_, std::nullopt)) {}
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, kNone);
      size_ = std::exchange(other.size_, std::nullopt);
    }
    return *this;
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() { Close(); }

  /// Opens the file at `path` (UTF-8; on Windows it reaches the system as
  /// UTF-16). Returns 0, or the errno value that says why not: EISDIR for
  /// a directory, ENOENT, EACCES, ...
  int Open(const std::string& path);

  /// The size of a regular file; none for a pipe or a device.
  const std::optional<uint64_t>& size() const { return size_; }

  /// Reads at most `n` bytes into `into`: how many came, 0 at the end, or
  /// minus the errno value of a failure.
  int64_t Read(char* into, size_t n);

  bool is_open() const { return handle_ != kNone; }
  void Close() noexcept;

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // a descriptor, or a Windows HANDLE
  std::optional<uint64_t> size_;
};

/// Reads the whole of the file at `path` into `text` (which it replaces):
/// 0, or the errno value that says why it could not be opened or read.
inline int ReadWholeFile(const std::string& path, std::string& text) {
  text.clear();
  ReadOnlyFile file;
  if (const int error = file.Open(path)) return error;
  char piece[16384];
  for (;;) {
    const int64_t got = file.Read(piece, sizeof piece);
    if (got < 0) return static_cast<int>(-got);
    if (got == 0) return 0;
    text.append(piece, static_cast<size_t>(got));
  }
}

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_READ_ONLY_FILE_H_
