// International host names by Windows' own conversion, as libcurl
// converts them on Windows.
#include "platform/net/idn.h"

#include <windows.h>

namespace System::Net {

std::optional<std::string> HostToAscii(const std::string& host) {
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(),
                          static_cast<int>(host.size()), nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, host.data(), static_cast<int>(host.size()),
                      wide.data(), length);
  wchar_t ascii[256];
  const int converted =
      IdnToAscii(0, wide.data(), length, ascii, sizeof ascii / sizeof *ascii);
  if (converted <= 0) return std::nullopt;
  std::string result;
  for (int i = 0; i < converted; ++i) {
    result += static_cast<char>(ascii[i]);
  }
  return result;
}

}  // namespace System::Net
