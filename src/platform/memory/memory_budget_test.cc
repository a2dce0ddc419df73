#include "platform/memory/memory_budget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace System {
namespace {

constexpr uint64_t kMiB = 1 << 20;

const char kHybridMounts[] =
    "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup "
    "rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

const char kUnifiedMounts[] =
    "25 22 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";

// A container that mounted only its own part of the hierarchy.
const char kContainerMounts[] =
    "600 590 0:22 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n";

TEST(CgroupMemoryLimitTest, TheLeastAlongThePath) {
  struct Case {
    const char* name;
    const char* cgroup;
    const char* mountinfo;
    std::map<std::string, std::string> files;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"v2, no limit anywhere",
       "0::/user.slice/session-1.scope\n",
       kUnifiedMounts,
       {{"/sys/fs/cgroup/user.slice/session-1.scope/memory.max", "max\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", "max\n"}},
       std::nullopt},
      {"v2, on the cgroup itself",
       "0::/box\n",
       kUnifiedMounts,
       {{"/sys/fs/cgroup/box/memory.max", "67108864\n"}},
       64 * kMiB},
      {"v2, a parent's is lower",
       "0::/a/b\n",
       kUnifiedMounts,
       {{"/sys/fs/cgroup/a/b/memory.max", "1073741824\n"},
        {"/sys/fs/cgroup/a/memory.max", "134217728\n"}},
       128 * kMiB},
      {"v1 memory controller beside a v2 hierarchy",
       "4:memory:/process_api/x\n0::/\n",
       kHybridMounts,
       {{"/sys/fs/cgroup/memory/process_api/x/memory.limit_in_bytes",
         "33554432\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes",
         "9223372036854771712\n"}},
       32 * kMiB},
      {"v1 unlimited",
       "4:memory:/\n",
       kHybridMounts,
       {{"/sys/fs/cgroup/memory/memory.limit_in_bytes",
         "9223372036854771712\n"}},
       std::nullopt},
      {"v1 controllers named together",
       "5:cpu,memory:/job\n",
       "40 31 0:33 / /sys/fs/cgroup/cpu,memory rw - cgroup cgroup "
       "rw,cpu,memory\n",
       {{"/sys/fs/cgroup/cpu,memory/job/memory.limit_in_bytes", "1048576\n"}},
       kMiB},
      {"a container's own mount",
       "0::/docker/abc\n",
       kContainerMounts,
       {{"/sys/fs/cgroup/memory.max", "268435456\n"}},
       256 * kMiB},
      {"no cgroup file system", "0::/\n", "", {}, std::nullopt},
      {"unreadable or malformed files",
       "0::/box\n",
       kUnifiedMounts,
       {{"/sys/fs/cgroup/box/memory.max", "lots\n"}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = [&](const std::string& path) {
      const auto found = c.files.find(path);
      return found == c.files.end() ? std::string() : found->second;
    };
    EXPECT_EQ(CgroupMemoryLimit(c.cgroup, c.mountinfo, read), c.expected);
  }
}

TEST(ChooseMemoryBudgetTest, HalfOfTheLeastAndWhy) {
  struct Case {
    const char* name;
    std::optional<uint64_t> cgroup;
    uint64_t address_space;
    uint64_t data;
    uint64_t expected;
    std::string reason;
  } cases[] = {
      {"the machine", std::nullopt, UINT64_MAX, UINT64_MAX, 512 * kMiB,
       "half of this machine's memory"},
      {"a container", 256 * kMiB, UINT64_MAX, UINT64_MAX, 128 * kMiB,
       "half of this container's memory limit"},
      {"a container larger than the machine", 4096 * kMiB, UINT64_MAX,
       UINT64_MAX, 512 * kMiB, "half of this machine's memory"},
      {"ulimit -v", 256 * kMiB, 64 * kMiB, UINT64_MAX, 32 * kMiB,
       "half of the address space limit, ulimit -v"},
      {"ulimit -d", std::nullopt, 64 * kMiB, 32 * kMiB, 16 * kMiB,
       "half of the data size limit, ulimit -d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MemoryBudget budget =
        ChooseMemoryBudget(1024 * kMiB, c.cgroup, c.address_space, c.data);
    EXPECT_EQ(budget.bytes, c.expected);
    EXPECT_EQ(budget.reason, c.reason);
  }
}

}  // namespace
}  // namespace System
