#include "platform/io/directory.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace System::IO {

int ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* listing = opendir(path.c_str());
  if (listing == nullptr) return errno;
  while (const dirent* entry = readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    names.emplace_back(entry->d_name);
  }
  closedir(listing);
  return 0;
}

}  // namespace System::IO
