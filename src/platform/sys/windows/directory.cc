#include "platform/io/directory.h"

#include <windows.h>

#include <cerrno>

#include "platform/base/system_error.h"
#include "platform/sys/windows/wide.h"

namespace System::IO {

int ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  const std::wstring wide = Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return ErrnoOf(static_cast<long>(GetLastError()));
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
  std::wstring pattern = wide;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0
                                         : ErrnoOf(static_cast<long>(error));
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return 0;
}

bool DirectoryHas(const std::string& path,
                  const std::function<bool(std::string_view)>& wanted) {
  std::vector<std::string> names;
  if (ListDirectory(path, names) != 0) return false;
  for (const std::string& name : names) {
    if (wanted(name)) return true;
  }
  return false;
}

}  // namespace System::IO
