#include "platform/memory/memory_budget.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace System {
namespace {

// cgroup v1 writes "no limit" as the largest page-aligned signed 64-bit
// number; anything this large is no limit.
constexpr uint64_t kUnlimited = uint64_t{1} << 62;

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end - at));
    if (end == std::string_view::npos) return parts;
    at = end + 1;
  }
}

bool ListHas(std::string_view list, std::string_view item) {
  for (const std::string_view part : Split(list, ',')) {
    if (part == item) return true;
  }
  return false;
}

// A hierarchy's mount: the cgroup at its root, and where it is mounted.
struct Mount {
  std::string root;
  std::string point;
};

// The mount of the v2 hierarchy (`v1_controller` empty) or of the v1
// hierarchy that has that controller.
std::optional<Mount> FindMount(std::string_view mountinfo,
                               std::string_view v1_controller) {
  for (const std::string_view line : Split(mountinfo, '\n')) {
    // "36 25 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory"
    const size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const std::vector<std::string_view> fields =
        Split(line.substr(0, dash), ' ');
    const std::vector<std::string_view> after =
        Split(line.substr(dash + 3), ' ');
    if (fields.size() < 5 || after.size() < 3) continue;
    const bool match =
        v1_controller.empty()
            ? after[0] == "cgroup2"
            : after[0] == "cgroup" && ListHas(after[2], v1_controller);
    if (match) return Mount{std::string(fields[3]), std::string(fields[4])};
  }
  return std::nullopt;
}

std::optional<uint64_t> ParseLimit(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty() || text == "max") return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (*end != '\0' || value >= kUnlimited) return std::nullopt;
  return value;
}

// The least `file` from the cgroup at `path` up to the hierarchy's root.
std::optional<uint64_t> LeastAlongPath(const Mount& mount,
                                       std::string_view path, const char* file,
                                       const ReadFile& read) {
  // Inside a cgroup namespace, or a container that mounted its own cgroup,
  // the path is relative to the mount's root.
  std::string relative(path);
  if (mount.root != "/" && relative.rfind(mount.root, 0) == 0) {
    relative.erase(0, mount.root.size());
  }
  std::optional<uint64_t> least;
  for (;;) {
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    if (const auto limit =
            ParseLimit(read(mount.point + relative + "/" + file))) {
      least = least ? std::min(*least, *limit) : *limit;
    }
    if (relative.empty()) return least;
    const size_t parent = relative.rfind('/');
    relative.erase(parent == std::string::npos ? 0 : parent);
  }
}

}  // namespace

std::optional<uint64_t> CgroupMemoryLimit(std::string_view cgroup,
                                          std::string_view mountinfo,
                                          const ReadFile& read) {
  std::optional<uint64_t> least;
  for (const std::string_view line : Split(cgroup, '\n')) {
    // "0::/user.slice" (v2) or "4:memory:/docker/abc" (v1).
    const size_t first = line.find(':');
    const size_t second =
        first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers =
        line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    std::optional<Mount> mount;
    const char* file = nullptr;
    if (line.substr(0, first) == "0" && controllers.empty()) {
      mount = FindMount(mountinfo, "");
      file = "memory.max";
    } else if (ListHas(controllers, "memory")) {
      mount = FindMount(mountinfo, "memory");
      file = "memory.limit_in_bytes";
    }
    if (!mount) continue;
    if (const auto limit = LeastAlongPath(*mount, path, file, read)) {
      least = least ? std::min(*least, *limit) : *limit;
    }
  }
  return least;
}

MemoryBudget HalfOfLeast(const std::vector<MemoryBudget>& limits) {
  MemoryBudget least{UINT64_MAX, "no limit"};
  for (const MemoryBudget& limit : limits) {
    if (limit.bytes < least.bytes) least = limit;
  }
  least.bytes /= 2;
  return least;
}

MemoryBudget ChooseMemoryBudget(uint64_t physical,
                                std::optional<uint64_t> cgroup,
                                uint64_t address_space, uint64_t data) {
  std::vector<MemoryBudget> limits = {
      {physical, "half of this machine's memory"}};
  if (cgroup)
    limits.push_back({*cgroup, "half of this container's memory limit"});
  limits.push_back(
      {address_space, "half of the address space limit, ulimit -v"});
  limits.push_back({data, "half of the data size limit, ulimit -d"});
  return HalfOfLeast(limits);
}

}  // namespace System
