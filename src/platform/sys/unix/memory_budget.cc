// The memory budget on Linux: the machine's memory, the cgroup's limit
// and the resource limits.
#include "platform/memory/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace System {
namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

uint64_t Limit(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return UINT64_MAX;
  }
  return limit.rlim_cur;
}

}  // namespace

MemoryBudget BodyMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  const uint64_t physical =
      pages <= 0 || page_size <= 0
          ? UINT64_MAX
          : static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
  return ChooseMemoryBudget(
      physical,
      CgroupMemoryLimit(ReadWholeFile("/proc/self/cgroup"),
                        ReadWholeFile("/proc/self/mountinfo"), ReadWholeFile),
      Limit(RLIMIT_AS), Limit(RLIMIT_DATA));
}

}  // namespace System
