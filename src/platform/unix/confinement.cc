// Linux: prctl(PR_SET_NO_NEW_PRIVS), a seccomp BPF filter, and Landlock by
// its system calls (the kernel's samples/landlock/sandboxer.c shows the
// same best-effort use).
#include "platform/confinement.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/file_descriptor.h"

namespace System {
namespace {

// Landlock's interface (linux/landlock.h), spelled out here: the headers a
// build has may be older than the kernel it runs on.
constexpr long kCreateRuleset = 444;
constexpr long kAddRule = 445;
constexpr long kRestrictSelf = 446;
constexpr uint32_t kRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

constexpr uint64_t kExecute = 1ULL << 0;
constexpr uint64_t kReadFile = 1ULL << 2;
constexpr uint64_t kReadDir = 1ULL << 3;
constexpr uint64_t kAbi1 = (1ULL << 13) - 1;  // execute .. make_sym
constexpr uint64_t kRefer = 1ULL << 13;       // ABI 2
constexpr uint64_t kTruncate = 1ULL << 14;    // ABI 3
constexpr uint64_t kIoctlDev = 1ULL << 15;    // ABI 5
constexpr uint64_t kBindTcp = 1ULL << 0;      // ABI 4, network

struct RulesetAttr {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
};

struct __attribute__((packed)) PathBeneathAttr {
  uint64_t allowed_access;
  int32_t parent_fd;
};

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the seccomp filter knows x86-64 and arm64"
#endif

// Flags by which clone makes new namespaces.
constexpr uint32_t kNamespaceFlags = CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC |
                                     CLONE_NEWUSER | CLONE_NEWPID |
                                     CLONE_NEWNET | CLONE_NEWCGROUP;

bool enabled = false;
bool done = false;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool InstallSeccomp() {
  std::vector<sock_filter> filter;
  filter.push_back(
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)));
  // Another architecture's calls (i386's, on x86-64) are not urlcat's.
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
  filter.push_back(
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)));
#if defined(__x86_64__)
  // The x32 calls, numbered from bit 30.
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
#endif
  for (const RefusedCall& call : RefusedCalls()) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                              static_cast<uint32_t>(call.number), 0, 1));
    filter.push_back(
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | static_cast<uint32_t>(call.error)));
  }
  // clone, but not into new namespaces (its flags are its first argument,
  // whose low half comes first on these little-endian machines).
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3));
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                            offsetof(struct seccomp_data, args[0])));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kNamespaceFlags, 0, 1));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog program{static_cast<unsigned short>(filter.size()),
                           filter.data()};
  // prctl rather than seccomp(2): qemu-user refuses it for the program it
  // runs, where seccomp(2) would reach the host and filter qemu itself.
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// Adds a rule that lets `rights` (narrowed to what a file or a directory
// can be granted) reach `path` and what is beneath it.
void Allow(int ruleset, const std::string& path, bool execute,
           const LandlockRights& rights) {
  if (path.empty()) return;
  FileDescriptor place(open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat facts;
  if (place.get() < 0 || fstat(place.get(), &facts) != 0) return;
  PathBeneathAttr rule{};
  rule.allowed_access =
      S_ISDIR(facts.st_mode) ? rights.read_dir : rights.read_file;
  if (execute) rule.allowed_access |= rights.execute;
  rule.parent_fd = place.get();
  syscall(kAddRule, ruleset, kRulePathBeneath, &rule, 0);
}

// `path`, and where it leads: Landlock checks the file a path ends in.
std::vector<std::string> WithTargets(const std::string& path) {
  std::vector<std::string> places{path};
  if (char* real = realpath(path.c_str(), nullptr)) {
    if (path != real) places.emplace_back(real);
    free(real);
  }
  return places;
}

// A trust directory's certificates may be links to files elsewhere
// (openssl rehash, update-ca-certificates): their directories.
void AddLinkTargets(const std::string& dir, std::vector<std::string>& out) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_type != DT_LNK) continue;
    const std::string link = dir + "/" + entry->d_name;
    if (char* real = realpath(link.c_str(), nullptr)) {
      std::string parent(real);
      free(real);
      const size_t slash = parent.rfind('/');
      if (slash == 0 || slash == std::string::npos) continue;  // never "/"
      parent.resize(slash);
      if (std::find(out.begin(), out.end(), parent) == out.end()) {
        out.push_back(std::move(parent));
      }
    }
  }
  closedir(listing);
}

bool BeneathAllowedPlace(const std::string& path) {
  return std::any_of(
      kAllowedPlaces.begin(), kAllowedPlaces.end(), [&](const AllowedPlace& p) {
        const std::string_view place = p.path;
        return path.compare(0, place.size(), place) == 0 &&
               (path.size() == place.size() || path[place.size()] == '/');
      });
}

int InstallLandlock(const std::vector<std::string>& also_read) {
  const long abi = syscall(kCreateRuleset, nullptr, 0, kRulesetVersion);
  if (abi < 1) return 0;
  const LandlockRights rights = RightsForAbi(static_cast<int>(abi));
  RulesetAttr attr{rights.handled_fs, rights.handled_net};
  const size_t size = rights.handled_net != 0 ? sizeof attr : sizeof(uint64_t);
  FileDescriptor ruleset(
      static_cast<int>(syscall(kCreateRuleset, &attr, size, 0)));
  if (ruleset.get() < 0) return 0;
  for (const AllowedPlace& place : kAllowedPlaces) {
    for (const std::string& path : WithTargets(place.path)) {
      Allow(ruleset.get(), path, place.execute, rights);
    }
  }
  std::vector<std::string> extra;
  for (const std::string& path : also_read) {
    if (path.empty()) continue;
    for (std::string& place : WithTargets(path)) extra.push_back(place);
    // The system's stores link within the places above; another's
    // links are followed to where they lead.
    if (!BeneathAllowedPlace(path)) AddLinkTargets(path, extra);
  }
  for (const std::string& path : extra) {
    Allow(ruleset.get(), path, false, rights);
  }
  if (syscall(kRestrictSelf, ruleset.get(), 0) != 0) return 0;
  return static_cast<int>(abi);
}

}  // namespace

LandlockRights RightsForAbi(int abi) {
  LandlockRights rights;
  if (abi < 1) return rights;
  rights.handled_fs = kAbi1;
  if (abi >= 2) rights.handled_fs |= kRefer;
  if (abi >= 3) rights.handled_fs |= kTruncate;
  if (abi >= 4) rights.handled_net = kBindTcp;
  if (abi >= 5) rights.handled_fs |= kIoctlDev;
  rights.read_file = kReadFile;
  rights.read_dir = kReadFile | kReadDir;
  rights.execute = kExecute;
  return rights;
}

const std::vector<RefusedCall>& RefusedCalls() {
  static const std::vector<RefusedCall> calls = {
      {__NR_execve, EPERM, "running programs"},
      {__NR_execveat, EPERM, "running programs"},
      {__NR_ptrace, EPERM, "tracing other processes"},
      {__NR_process_vm_readv, EPERM, "reading other processes"},
      {__NR_process_vm_writev, EPERM, "writing other processes"},
      {__NR_kcmp, EPERM, "looking into other processes"},
      {__NR_pidfd_getfd, EPERM, "taking other processes' files"},
      {__NR_process_madvise, EPERM, "advising on other processes"},
      {__NR_mount, EPERM, "mounting"},
      {__NR_umount2, EPERM, "mounting"},
      {__NR_pivot_root, EPERM, "mounting"},
      {__NR_chroot, EPERM, "mounting"},
      {__NR_open_tree, EPERM, "mounting"},
      {__NR_move_mount, EPERM, "mounting"},
      {__NR_fsopen, EPERM, "mounting"},
      {__NR_fsconfig, EPERM, "mounting"},
      {__NR_fsmount, EPERM, "mounting"},
      {__NR_fspick, EPERM, "mounting"},
      {__NR_unshare, EPERM, "namespaces"},
      {__NR_setns, EPERM, "namespaces"},
      // Threads are made with clone, whose flags the filter checks; clone3
      // keeps them out of reach, and glibc falls back to clone on ENOSYS.
      {__NR_clone3, ENOSYS, "namespaces"},
      {__NR_init_module, EPERM, "kernel modules"},
      {__NR_finit_module, EPERM, "kernel modules"},
      {__NR_delete_module, EPERM, "kernel modules"},
      {__NR_kexec_load, EPERM, "another kernel"},
      {__NR_kexec_file_load, EPERM, "another kernel"},
      {__NR_reboot, EPERM, "the machine's state"},
      {__NR_swapon, EPERM, "the machine's state"},
      {__NR_swapoff, EPERM, "the machine's state"},
      {__NR_acct, EPERM, "the machine's state"},
      {__NR_settimeofday, EPERM, "the machine's clock"},
      {__NR_clock_settime, EPERM, "the machine's clock"},
      {__NR_clock_adjtime, EPERM, "the machine's clock"},
      {__NR_adjtimex, EPERM, "the machine's clock"},
      {__NR_syslog, EPERM, "the kernel's log"},
      {__NR_keyctl, EPERM, "keyrings"},
      {__NR_add_key, EPERM, "keyrings"},
      {__NR_request_key, EPERM, "keyrings"},
      {__NR_bpf, EPERM, "BPF"},
      {__NR_perf_event_open, EPERM, "perf"},
      {__NR_userfaultfd, EPERM, "userfaultfd"},
      // io_uring's operations would not pass through this filter.
      {__NR_io_uring_setup, EPERM, "io_uring"},
      {__NR_io_uring_enter, EPERM, "io_uring"},
      {__NR_io_uring_register, EPERM, "io_uring"},
      {__NR_name_to_handle_at, EPERM, "files by handle"},
      {__NR_open_by_handle_at, EPERM, "files by handle"},
  };
  return calls;
}

void EnableConfinement() { enabled = !kSanitized; }

Confinement Confine(const std::vector<std::string>& also_read) {
  if (!enabled) return {};
  return ConfineNow(also_read);
}

Confinement ConfineNow(const std::vector<std::string>& also_read) {
  Confinement confinement;
  if (done) return confinement;
  done = true;
  confinement.no_new_privileges = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  if (!confinement.no_new_privileges) return confinement;
  confinement.landlock_abi = InstallLandlock(also_read);
  confinement.seccomp = InstallSeccomp();
  return confinement;
}

}  // namespace System
