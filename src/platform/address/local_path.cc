#include "platform/address/local_path.h"

#include <algorithm>
#include <cctype>

#include "platform/address/url.h"
#include "platform/text/ascii.h"

namespace System::Net {

bool IsOption(const std::string& address, PathStyle style) {
  return (!address.empty() && address[0] == '-') ||
         (style == PathStyle::kWindows && address == "/?");
}

std::optional<std::string> LocalPathOf(const std::string& address,
                                       PathStyle style) {
  if (style == PathStyle::kPosix) {
    if (!address.empty() && address[0] == '/') return address;
    return std::nullopt;
  }
  if (address == "/?") return std::nullopt;  // an option (IsOption)
  const auto starts = [&](const char* prefix) {
    return address.rfind(prefix, 0) == 0;
  };
  const bool drive = address.size() >= 3 &&
                     std::isalpha(static_cast<unsigned char>(address[0])) &&
                     address[1] == ':' &&
                     (address[2] == '\\' || address[2] == '/');
  // "\\server\share\file" (UNC), and "\dir\file" or "/dir/file" on the
  // current drive.
  const bool rooted = starts("\\") || starts("/");
  // A relative path says so by a backslash, or by starting from "." or
  // "..". An address of a scheme urlcat serves is a URL all the same: the
  // URL Standard reads "http:\\host\a" as "http://host/a" (no drive
  // letter is longer than one letter).
  const std::string scheme = Text::ToLowerAscii(
      std::string_view(address).substr(0, address.find(':')));
  const bool url =
      address.find(':') != std::string::npos &&
      std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
  const bool relative = (address.find('\\') != std::string::npos && !url &&
                         address.find("://") == std::string::npos) ||
                        starts(".\\") || starts("./") || starts("..\\") ||
                        starts("../");
  if (drive || rooted || relative) return address;
  return std::nullopt;
}

}  // namespace System::Net
