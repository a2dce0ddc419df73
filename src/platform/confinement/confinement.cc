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

ResolverAccess PlanResolverAccess(
    std::string_view target, bool root,
    const std::function<bool(const std::string& folder)>& holds_secrets) {
  const std::string folder(FolderOf(target));
  if (folder.empty() || folder == "/") return {};
  if (folder != "/etc") return {folder, root && holds_secrets(folder)};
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

std::vector<std::string> NameServiceSockets(std::string_view hosts) {
  // The modules that speak to a daemon through a socket file, and where.
  static constexpr std::pair<std::string_view, const char*> kModules[] = {
      {"resolve", "/run/systemd/resolve/io.systemd.Resolve"},
      {"mdns", "/run/avahi-daemon/socket"},
      {"mdns4", "/run/avahi-daemon/socket"},
      {"mdns6", "/run/avahi-daemon/socket"},
      {"mdns_minimal", "/run/avahi-daemon/socket"},
      {"mdns4_minimal", "/run/avahi-daemon/socket"},
      {"mdns6_minimal", "/run/avahi-daemon/socket"},
      {"sss", "/var/lib/sss/pipes/nss"},
  };
  std::vector<std::string> sockets;
  const size_t colon = hosts.find(':');
  if (colon == std::string_view::npos) return sockets;
  hosts.remove_prefix(colon + 1);
  bool in_action = false;  // "[NOTFOUND=return]"
  size_t at = 0;
  while (at < hosts.size()) {
    const size_t end = std::min(hosts.find_first_of(" \t[]", at), hosts.size());
    const std::string_view word = hosts.substr(at, end - at);
    if (end < hosts.size() && hosts[end] == '[') in_action = true;
    if (!word.empty() && !in_action) {
      for (const auto& [module, socket] : kModules) {
        if (word == module && std::find(sockets.begin(), sockets.end(),
                                        socket) == sockets.end()) {
          sockets.emplace_back(socket);
        }
      }
    }
    if (end < hosts.size() && hosts[end] == ']') in_action = false;
    at = end + 1;
  }
  return sockets;
}

}  // namespace System
