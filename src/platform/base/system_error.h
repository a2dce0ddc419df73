// The system's failures in one vocabulary: errno values, and the words
// Linux's C library has for them, on every system.
#ifndef URLCAT_PLATFORM_BASE_SYSTEM_ERROR_H_
#define URLCAT_PLATFORM_BASE_SYSTEM_ERROR_H_

#include <string>

namespace System {

/// The errno value for a failure the system reported as `code`: on Linux
/// the errno itself; on Windows a Win32 or Winsock error code
/// (ERROR_FILE_NOT_FOUND is ENOENT, WSAECONNREFUSED is ECONNREFUSED), and
/// EIO for one with no counterpart.
int ErrnoOf(long code);

/// The words for `error`, an errno value, as Linux's C library says them
/// ("No such file or directory"), whichever system runs; on Windows, EBUSY
/// is a file that another program holds without sharing it ("Being used by
/// another process").
std::string ErrorText(int error);

}  // namespace System

#endif  // URLCAT_PLATFORM_BASE_SYSTEM_ERROR_H_
