// How much memory a body may take: half of the least of what the
// machine has, what the process's container (cgroup) allows and what its
// resource limits allow, so that a body too large stops the run with a
// message before the kernel has to kill something.
#ifndef URLCAT_PLATFORM_MEMORY_MEMORY_BUDGET_H_
#define URLCAT_PLATFORM_MEMORY_MEMORY_BUDGET_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace System {

/// A number of bytes and what decided it, for messages ("half of this
/// machine's memory").
struct MemoryBudget {
  uint64_t bytes;
  std::string reason;
};

/// Reads a whole file; empty when it cannot be read.
using ReadFile = std::function<std::string(const std::string& path)>;

/// The memory limit of the cgroup the process is in, cgroup v2's
/// memory.max or v1's memory.limit_in_bytes, the least along the path from
/// its cgroup up to the hierarchy's root; none when no limit is set.
/// `cgroup` is the text of /proc/self/cgroup and `mountinfo` that of
/// /proc/self/mountinfo, which say where each hierarchy is mounted.
std::optional<uint64_t> CgroupMemoryLimit(std::string_view cgroup,
                                          std::string_view mountinfo,
                                          const ReadFile& read);

/// Half of the least of `physical` memory, the `cgroup` limit, and the
/// address space and data size limits (RLIMIT_AS, RLIMIT_DATA; UINT64_MAX
/// where unlimited), with the reason that names the one that decided.
MemoryBudget ChooseMemoryBudget(uint64_t physical,
                                std::optional<uint64_t> cgroup,
                                uint64_t address_space, uint64_t data);

/// Half of the least of `limits`, with its reason; UINT64_MAX / 2 when
/// there are none.
MemoryBudget HalfOfLeast(const std::vector<MemoryBudget>& limits);

/// The budget for this process and machine: ChooseMemoryBudget on Linux;
/// on Windows, HalfOfLeast of the machine's memory, the commit limit and a
/// job object's limits.
MemoryBudget BodyMemoryBudget();

}  // namespace System

#endif  // URLCAT_PLATFORM_MEMORY_MEMORY_BUDGET_H_
