#include "platform/io/text_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/base/system_error.h"

namespace System::IO {
namespace {

[[noreturn]] void ThrowWriteError(int fd, int error) {
  throw IOException(std::string("Could not write to ") +
                    (fd == STDOUT_FILENO   ? "standard output"
                     : fd == STDERR_FILENO ? "standard error"
                                           : "a file") +
                    ": " + ErrorText(error));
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

// How a file's bytes, or a large text's pages, can reach a descriptor
// without passing through the process.
enum class Passage { kSplice, kSendfile, kCopy };

Passage PassageTo(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return Passage::kCopy;
  if (S_ISFIFO(info.st_mode)) return Passage::kSplice;
  if (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode)) return Passage::kSendfile;
  // A socket, a terminal: the bytes are copied, as for any other writer.
  return Passage::kCopy;
}

}  // namespace

void TextWriter::Write(std::string_view text) const {
  if (refusing_) ThrowWriteError(fd_, EBADF);
  bool splice =
      text.size() >= kSpliceThreshold && PassageTo(fd_) == Passage::kSplice;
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

void TextWriter::Write(const ByteStore& bytes) const {
  if (refusing_) ThrowWriteError(fd_, EBADF);
  if (bytes.fd() < 0) {
    Write(bytes.View());
  } else {
    WriteFile(bytes);
  }
}

void TextWriter::WriteFile(const ByteStore& bytes) const {
  const int from = bytes.fd();
  const size_t size = bytes.size();
  Passage passage = PassageTo(fd_);
  off_t offset = 0;
  while (static_cast<size_t>(offset) < size && passage != Passage::kCopy) {
    const size_t left = size - static_cast<size_t>(offset);
    // Both move `offset` on by what they wrote. splice hands the pipe the
    // memory file's pages themselves.
    const ssize_t written = passage == Passage::kSplice
                                ? splice(from, &offset, fd_, nullptr, left, 0)
                                : sendfile(fd_, from, &offset, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        WaitUntilWritable(fd_);
        continue;
      }
      // A descriptor that takes neither (a file opened for appending,
      // some devices): the rest is copied.
      if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        passage = Passage::kCopy;
        continue;
      }
      ThrowWriteError(fd_, errno);
    }
    if (written == 0) passage = Passage::kCopy;
  }
  if (static_cast<size_t>(offset) < size) {
    Write(bytes.View().substr(static_cast<size_t>(offset)));
  }
}

bool TextWriter::IsNullDevice() const {
  struct stat facts;
  return !refusing_ && fstat(fd_, &facts) == 0 && S_ISCHR(facts.st_mode) &&
         major(facts.st_rdev) == 1 && minor(facts.st_rdev) == 3;
}

bool TextWriter::IsTerminal() const { return !refusing_ && isatty(fd_) == 1; }

void TextWriter::WriteLine(std::string_view text) const {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  Write(line);
}

}  // namespace System::IO
