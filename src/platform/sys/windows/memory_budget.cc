// The memory budget on Windows: the machine's memory, the commit limit
// (memory and page file together, which every committed page counts
// against) and the limits of a job object the process runs in.
#include "platform/memory/memory_budget.h"

#include <windows.h>

namespace System {

MemoryBudget BodyMemoryBudget() {
  std::vector<MemoryBudget> limits;
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) {
    limits.push_back({memory.ullTotalPhys, "half of this machine's memory"});
    limits.push_back(
        {memory.ullTotalPageFile, "half of this machine's commit limit"});
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation,
                                &job, sizeof job, nullptr)) {
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) {
      limits.push_back({job.ProcessMemoryLimit,
                        "half of this job's memory limit for a process"});
    }
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) {
      limits.push_back({job.JobMemoryLimit, "half of this job's memory limit"});
    }
  }
  return HalfOfLeast(limits);
}

}  // namespace System
