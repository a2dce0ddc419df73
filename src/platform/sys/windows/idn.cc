// International host names by Windows' own conversion, as libcurl
// converts them on Windows.
#include "platform/address/idn.h"

#include <windows.h>

#include "platform/sys/windows/wide.h"
#include "platform/text/utf8.h"

namespace System::Net {

std::optional<std::string> HostToAscii(const std::string& host) {
  // Not UTF-8: no name to convert.
  if (Text::FindInvalidUtf8(host) != host.size()) return std::nullopt;
  const std::wstring wide = Widen(host);
  wchar_t ascii[256];
  const int converted =
      IdnToAscii(0, wide.data(), static_cast<int>(wide.size()), ascii,
                 sizeof ascii / sizeof *ascii);
  if (converted <= 0) return std::nullopt;
  return Narrow(std::wstring_view(ascii, static_cast<size_t>(converted)));
}

}  // namespace System::Net
