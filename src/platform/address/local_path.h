// Addresses written as file paths, as the users of each system write them.
#ifndef URLCAT_PLATFORM_ADDRESS_LOCAL_PATH_H_
#define URLCAT_PLATFORM_ADDRESS_LOCAL_PATH_H_

#include <optional>
#include <string>

namespace System::Net {

/// The file path that `address` is, when it is written as a path and not
/// as a URL: on Linux an absolute path ("/etc/hostname"); on Windows a
/// drive path ("C:\dir\file.txt", "C:/dir/file.txt"), a UNC path
/// ("\\server\share\file.txt"), a path from the current drive's root
/// ("\dir\file.txt", "/dir/file.txt") or a relative path that says it is one
/// ("dir\file.txt", ".\file.txt", "../file.txt"). None for anything else,
/// and for "/?" (see IsOption).
std::optional<std::string> LocalPathOf(const std::string& address);

/// Whether `address` is an option typed where the address goes, not an
/// address at all: one that begins with "-" ("--help", "-h"); on Windows
/// also "/?", the switch its own programs answer with their usage ("?"
/// cannot be in a Windows file name, so it names no file).
bool IsOption(const std::string& address);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_ADDRESS_LOCAL_PATH_H_
