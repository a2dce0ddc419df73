#include "platform/address/local_path.h"

#include <cctype>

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
  // A relative path says so by a backslash, which no URL holds, or by
  // starting from "." or "..".
  const bool relative = (address.find('\\') != std::string::npos &&
                         address.find("://") == std::string::npos) ||
                        starts(".\\") || starts("./") || starts("..\\") ||
                        starts("../");
  if (drive || rooted || relative) return address;
  return std::nullopt;
}

}  // namespace System::Net
