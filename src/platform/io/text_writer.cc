#include "platform/io/text_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/exceptions.h"

namespace System::IO {

void TextWriter::Write(std::string_view text) const {
  while (!text.empty()) {
    const ssize_t written = write(fd_, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw IOException(std::string("Could not write to ") +
                        (fd_ == STDOUT_FILENO   ? "standard output"
                         : fd_ == STDERR_FILENO ? "standard error"
                                                : "a file") +
                        ": " + std::strerror(errno));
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
