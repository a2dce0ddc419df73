// The names in a directory, by a path in urlcat's UTF-8 (on Windows it
// reaches the system as UTF-16). One implementation per system.
#ifndef URLCAT_PLATFORM_IO_DIRECTORY_H_
#define URLCAT_PLATFORM_IO_DIRECTORY_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace System::IO {

/// Fills `names` with the entries of the directory at `path`, "." and ".."
/// left out, in no particular order. Returns 0, or the errno value that
/// says why it cannot be listed: ENOENT, ENOTDIR for a file, EACCES, ...
int ListDirectory(const std::string& path, std::vector<std::string>& names);

/// Whether the directory at `path` has an entry ("." and ".." left out)
/// whose name `wanted` takes, read only as far as the first: false where
/// it has none or cannot be listed.
bool DirectoryHas(const std::string& path,
                  const std::function<bool(std::string_view)>& wanted);

}  // namespace System::IO

#endif  // URLCAT_PLATFORM_IO_DIRECTORY_H_
