// Windows reports failures as Win32 and Winsock codes, and its C runtime
// has words for few errno values: the failures urlcat words are mapped to
// errno, and their words are Linux's, so that a message reads the same on
// both systems; but for a file that another program holds, which Linux
// does not know.
#include "platform/base/system_error.h"

#include <windows.h>
#include <winsock2.h>

#include <cerrno>
#include <cstring>

namespace System {

int ErrnoOf(long code) {
  switch (code) {
    case 0:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    // Another program holds the file without sharing it: not a matter of
    // permission, and worded as Windows' own.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
      return ENOMEM;
    case WSAECONNREFUSED:
      return ECONNREFUSED;
    case WSAETIMEDOUT:
      return ETIMEDOUT;
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return ECONNRESET;
    case WSAENETUNREACH:
      return ENETUNREACH;
    case WSAEHOSTUNREACH:
      return EHOSTUNREACH;
    default:
      return EIO;
  }
}

std::string ErrorText(int error) {
  switch (error) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EBUSY:
      return "Being used by another process";
    case EISDIR:
      return "Is a directory";
    case ENOTDIR:
      return "Not a directory";
    case EBADF:
      return "Bad file descriptor";
    case EPIPE:
      return "Broken pipe";
    case ENOSPC:
      return "No space left on device";
    case ENOMEM:
      return "Cannot allocate memory";
    case EIO:
      return "Input/output error";
    case ECONNREFUSED:
      return "Connection refused";
    case ETIMEDOUT:
      return "Connection timed out";
    case ECONNRESET:
      return "Connection reset by peer";
    case ENETUNREACH:
      return "Network is unreachable";
    case EHOSTUNREACH:
      return "No route to host";
    default:
      return std::strerror(error);
  }
}

}  // namespace System
