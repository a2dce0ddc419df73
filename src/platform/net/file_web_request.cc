#include "platform/net/file_web_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/text/escape.h"
#include "platform/text/utf8.h"

namespace System::Net {
namespace {

// Small enough to be in cache when it is checked.
constexpr size_t kReadChunk = 1 << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void ThrowFileError(const char* what, const std::string& path,
                                 int error) {
  throw WebException(std::string(what) + " '" + Text::EscapeControls(path) +
                     "': " + std::strerror(error));
}

}  // namespace

std::unique_ptr<WebResponse> FileWebRequest::GetResponse() {
  FileDescriptor file(open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) ThrowFileError("Could not open", path_, errno);

  struct stat info;
  if (fstat(file.get(), &info) != 0)
    ThrowFileError("Could not open", path_, errno);
  if (S_ISDIR(info.st_mode)) ThrowFileError("Could not read", path_, EISDIR);

  Buffer body;
  if (S_ISREG(info.st_mode)) {
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > MaxBodyBytes()) ThrowBodyTooLarge(size);
    // One byte more than the size, so that the read that finds the end
    // needs no growth.
    body.Reserve(static_cast<size_t>(size) + 1);
  }
  Text::Utf8Progress utf8;
  for (;;) {
    // A piece at a time, each checked while it is in cache, and each moving
    // the buffer's commit window on.
    const size_t left = body.capacity() - body.size();
    const size_t room = left > 0 && left < kReadChunk ? left : kReadChunk;
    char* into = body.PrepareAppend(room);
    const ssize_t got = read(file.get(), into, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("Could not read", path_, errno);
    }
    if (got == 0) break;
    body.Commit(static_cast<size_t>(got));
    if (body.size() > MaxBodyBytes()) ThrowBodyTooLarge(0);
    utf8.Update(body.view());
  }
  body.set_checked_prefix(utf8.valid());
  return std::make_unique<WebResponse>(std::move(body));
}

}  // namespace System::Net
