// Addresses written as file paths, as the users of each system write them.
#ifndef URLCAT_PLATFORM_ADDRESS_LOCAL_PATH_H_
#define URLCAT_PLATFORM_ADDRESS_LOCAL_PATH_H_

#include <optional>
#include <string>

namespace System::Net {

/// How a system's users write paths.
enum class PathStyle {
  kPosix,    ///< Linux: "/etc/hostname"
  kWindows,  ///< "C:\dir\file.txt", "\\server\share\file.txt", ...
};

/// The style of the system this is built for.
PathStyle NativePathStyle();

/// The file path that `address` is, when it is written as a path and not
/// as a URL: in the POSIX style an absolute path ("/etc/hostname"); in
/// Windows' a drive path ("C:\dir\file.txt", "C:/dir/file.txt"), a UNC path
/// ("\\server\share\file.txt"), a path from the current drive's root
/// ("\dir\file.txt", "/dir/file.txt") or a relative path that says it is one
/// ("dir\file.txt", ".\file.txt", "../file.txt"). None for anything else,
/// and for "/?" in Windows' style (see IsOption).
std::optional<std::string> LocalPathOf(const std::string& address,
                                       PathStyle style = NativePathStyle());

/// Whether `address` is an option typed where the address goes, not an
/// address at all: one that begins with "-" ("--help", "-h"); in Windows'
/// style also "/?", the switch its own programs answer with their usage
/// ("?" cannot be in a Windows file name, so it names no file).
bool IsOption(const std::string& address, PathStyle style = NativePathStyle());

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_ADDRESS_LOCAL_PATH_H_
