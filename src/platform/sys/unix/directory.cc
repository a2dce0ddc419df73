#include "platform/io/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/memory/file_descriptor.h"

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

bool DirectoryHas(const std::string& path,
                  const std::function<bool(std::string_view)>& wanted) {
  FileDescriptor listing(
      open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing.get() < 0) return false;
  // A few entries at a time (readdir takes 32 KiB, a store's whole
  // listing): the kernel reads no more of the directory than is asked.
  alignas(8) char piece[2048];
  for (long length; (length = syscall(SYS_getdents64, listing.get(), piece,
                                      sizeof piece)) > 0;) {
    for (long at = 0; at < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(piece + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name != "." && name != ".." && wanted(name)) return true;
    }
  }
  return false;
}

}  // namespace System::IO
