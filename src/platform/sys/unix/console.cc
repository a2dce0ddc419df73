#include "platform/io/console.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/base/exceptions.h"
#include "platform/base/system_error.h"

namespace System::IO {

TextWriter Console::Out(STDOUT_FILENO);
const TextWriter Console::Error(STDERR_FILENO);

void Console::OpenStandardStreams() {
  // In order, so that each one opened lands on the lowest free descriptor,
  // which is its own.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // A root with nothing in it but the program (a container, a chroot):
    // an empty memory file reads as nothing and takes writes just as well.
    if (opened < 0) opened = memfd_create("closed standard stream", 0);
    if (opened < 0) {
      throw IOException("Could not open a standard stream that was closed: " +
                        ErrorText(errno));
    }
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
    if (fd == STDOUT_FILENO) Out = TextWriter::Refusing(STDOUT_FILENO);
  }
}

}  // namespace System::IO
