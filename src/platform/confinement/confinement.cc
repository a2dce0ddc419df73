// What the room lets in, decided apart from the calls that build it.
#include "platform/confinement/confinement.h"

#include <algorithm>

namespace System {
namespace {

// "/a/b/c" -> "/a/b"; "/a" -> "/"; "c" -> "".
std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

}  // namespace

ResolverAccess PlanResolverAccess(std::string_view target, bool root) {
  const std::string_view folder = FolderOf(target);
  if (folder.empty() || folder == "/") return {};
  if (folder != "/etc") return {std::string(folder), false};
  return {"/etc", root};
}

std::vector<std::string> LinksIntoNewFolders(
    const std::vector<std::pair<std::string, std::string>>& links) {
  std::vector<std::string> folders;
  std::vector<std::string> names;
  for (const auto& [name, target] : links) {
    // "5a1b2c3d.0 -> Some_Authority.pem": another entry of the same
    // directory, whose own link (if any) is among these.
    if (target.find('/') == std::string::npos) continue;
    const std::string folder(FolderOf(target));
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace System
