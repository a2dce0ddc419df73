#include "platform/io/text_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/exceptions.h"

namespace System::IO {
namespace {

[[noreturn]] void ThrowWriteError(int fd, int error) {
  throw IOException(std::string("Could not write to ") +
                    (fd == STDOUT_FILENO   ? "standard output"
                     : fd == STDERR_FILENO ? "standard error"
                                           : "a file") +
                    ": " + std::strerror(error));
}

// A descriptor in non-blocking mode (some parents hand one over) refuses
// a write when it is full: wait until it takes more, rather than leave the
// reader with half a body. A reader that has gone shows up in the next
// write.
void WaitUntilWritable(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) ThrowWriteError(fd, errno);
  }
}

// Into a pipe, a large text is handed over by reference (vmsplice): the
// pipe takes the pages themselves instead of a copy. The text is never
// written to again, which is what makes that safe. Anything the call
// refuses goes the ordinary way.
constexpr size_t kSpliceThreshold = 1 << 20;

bool IsPipe(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace

void TextWriter::Write(std::string_view text) const {
  bool splice = text.size() >= kSpliceThreshold && IsPipe(fd_);
  while (!text.empty()) {
    ssize_t written;
    if (splice) {
      iovec piece{const_cast<char*>(text.data()), text.size()};
      written = vmsplice(fd_, &piece, 1, 0);
      if (written < 0 && (errno == EINVAL || errno == ENOSYS)) {
        splice = false;
        continue;
      }
    } else {
      written = write(fd_, text.data(), text.size());
    }
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        WaitUntilWritable(fd_);
        continue;
      }
      ThrowWriteError(fd_, errno);
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void TextWriter::WriteLine(std::string_view text) const {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  Write(line);
}

}  // namespace System::IO
