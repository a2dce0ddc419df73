// The names in a directory, by a path in urlcat's UTF-8 (on Windows it
// reaches the system as UTF-16). One implementation per system.
#ifndef URLCAT_PLATFORM_IO_DIRECTORY_H_
#define URLCAT_PLATFORM_IO_DIRECTORY_H_

#include <string>
#include <vector>

namespace System::IO {

/// Fills `names` with the entries of the directory at `path`, "." and ".."
/// left out, in no particular order. Returns 0, or the errno value that
/// says why it cannot be listed: ENOENT, ENOTDIR for a file, EACCES, ...
int ListDirectory(const std::string& path, std::vector<std::string>& names);

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_DIRECTORY_H_
