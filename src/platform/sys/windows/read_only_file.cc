#include "platform/io/read_only_file.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/base/system_error.h"
#include "platform/sys/windows/wide.h"

namespace System::IO {
namespace {

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

int LastErrno() { return ErrnoOf(static_cast<long>(GetLastError())); }

}  // namespace

int ReadOnlyFile::Open(const std::string& path) {
  Close();
  const std::wstring wide = Widen(path);
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A directory cannot be opened as a file: Windows says it is denied.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return EISDIR;
    }
    return ErrnoOf(static_cast<long>(error));
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  if (GetFileType(file) == FILE_TYPE_DISK) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
      const int error = LastErrno();
      Close();
      return error;
    }
    size_ = static_cast<uint64_t>(size.QuadPart);
  }
  return 0;
}

int64_t ReadOnlyFile::Read(char* into, size_t n) {
  DWORD got = 0;
  const DWORD most = static_cast<DWORD>(n < (1u << 30) ? n : (1u << 30));
  if (!ReadFile(AsHandle(handle_), into, most, &got, nullptr)) {
    // The writer of a pipe has gone: its end.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return -LastErrno();
  }
  return got;
}

void ReadOnlyFile::Close() noexcept {
  if (handle_ != kNone) CloseHandle(AsHandle(handle_));
  handle_ = kNone;
  size_.reset();
}

}  // namespace System::IO
