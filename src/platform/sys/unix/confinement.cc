// Linux: prctl(PR_SET_NO_NEW_PRIVS), a seccomp BPF filter, and Landlock by
// its system calls (the kernel's samples/landlock/sandboxer.c shows the
// same best-effort use).
#include "platform/confinement/confinement.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sched.h>
#include <stddef.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/memory/file_descriptor.h"

namespace System {
namespace {

// Landlock's interface (linux/landlock.h), spelled out here: the headers a
// build has may be older than the kernel it runs on.
constexpr long kCreateRuleset = 444;
constexpr long kAddRule = 445;
constexpr long kRestrictSelf = 446;
constexpr uint32_t kRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;
constexpr int kRuleNetPort = 2;

constexpr uint64_t kExecute = 1ULL << 0;
constexpr uint64_t kReadFile = 1ULL << 2;
constexpr uint64_t kReadDir = 1ULL << 3;
constexpr uint64_t kAbi1 = (1ULL << 13) - 1;        // execute .. make_sym
constexpr uint64_t kRefer = 1ULL << 13;             // ABI 2
constexpr uint64_t kTruncate = 1ULL << 14;          // ABI 3
constexpr uint64_t kIoctlDev = 1ULL << 15;          // ABI 5
constexpr uint64_t kBindTcp = 1ULL << 0;            // ABI 4, network
constexpr uint64_t kScopeAbstractUnix = 1ULL << 0;  // ABI 6
constexpr uint64_t kScopeSignal = 1ULL << 1;        // ABI 6
constexpr uint64_t kResolveUnix = 1ULL << 16;       // ABI 9: socket files
constexpr uint64_t kBindUdp = 1ULL << 2;            // ABI 10, network

struct RulesetAttr {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
  uint64_t scoped;
};

// Calls newer than the headers a build may have; their numbers are the
// same on x86-64 and arm64.
constexpr long kFchmodat2 = 452;
constexpr long kSetxattrat = 463;
constexpr long kRemovexattrat = 466;

// Who root becomes for files where it would be granted /etc.
constexpr uid_t kNobody = 65534;

struct __attribute__((packed)) PathBeneathAttr {
  uint64_t allowed_access;
  int32_t parent_fd;
};

struct NetPortAttr {
  uint64_t allowed_access;
  uint64_t port;
};

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the seccomp filter knows x86-64 and arm64"
#endif

// Calls' arguments that the headers a build has may lack.
constexpr uint32_t kIoprioWhoProcess = 1;  // linux/ioprio.h
constexpr uint32_t kKdskbsent = 0x4B49;    // linux/kd.h: a function key's text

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

// A seccomp program, assembled with forward jumps to named places.
class Filter {
 public:
  void Label(const std::string& name) { labels_.push_back({name, size()}); }
  void Load(uint32_t offset) {
    Add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
  }
  // The low half of an argument, which comes first on these little-endian
  // machines: what the kernel reads of an int.
  void LoadArgument(int index) {
    Load(static_cast<uint32_t>(offsetof(struct seccomp_data, args) +
                               index * sizeof(uint64_t)));
  }
  void And(uint32_t k) { Add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, k)); }
  void Return(uint32_t action) { Add(BPF_STMT(BPF_RET | BPF_K, action)); }
  // To `yes` or `no` ("" for the next instruction) as `k` matches.
  void Jump(uint16_t test, uint32_t k, const std::string& yes,
            const std::string& no) {
    jumps_.push_back({size(), yes, no});
    Add(BPF_JUMP(BPF_JMP | test | BPF_K, k, 0, 0));
  }
  // To `yes` when the value loaded is one of `values`, else to `no`.
  void JumpIfOneOf(std::initializer_list<uint32_t> values,
                   const std::string& yes, const std::string& no) {
    size_t left = values.size();
    for (const uint32_t value : values) {
      Jump(BPF_JEQ, value, yes, --left == 0 ? no : "");
    }
  }
  // The program; empty when a jump cannot reach its place.
  std::vector<sock_filter> Assemble() {
    for (const Pending& jump : jumps_) {
      jump_at(jump.at).jt = Offset(jump.at, jump.yes);
      jump_at(jump.at).jf = Offset(jump.at, jump.no);
    }
    if (broken_) return {};
    return code_;
  }

 private:
  struct Pending {
    size_t at;
    std::string yes, no;
  };
  size_t size() const { return code_.size(); }
  void Add(sock_filter instruction) { code_.push_back(instruction); }
  sock_filter& jump_at(size_t at) { return code_[at]; }
  // A conditional jump reaches 255 instructions at most: one further is
  // this file's mistake, as is a jump to nowhere (ProgramFor's callers
  // and the filter's test find both before any program is installed).
  uint8_t Offset(size_t from, const std::string& to) {
    if (to.empty()) return 0;
    for (const auto& [name, at] : labels_) {
      if (name == to && at > from && at - from - 1 <= UINT8_MAX) {
        return static_cast<uint8_t>(at - from - 1);
      }
    }
    broken_ = true;
    return 0;
  }
  std::vector<sock_filter> code_;
  std::vector<Pending> jumps_;
  std::vector<std::pair<std::string, size_t>> labels_;
  bool broken_ = false;
};

// The checks of one refused call whose number has matched, ending at
// `deny` or `allow`, which the caller places after them.
void AddCondition(Filter& f, RefusedWhen when, uint32_t pid, bool unix_streams,
                  const std::string& deny, const std::string& allow) {
  switch (when) {
    case RefusedWhen::kAlways:
      return;  // `deny` comes next
    case RefusedWhen::kNotAThread:
      // Threads are how the resolver works; a new process or a new
      // namespace is not.
      f.LoadArgument(0);
      f.Jump(BPF_JSET,
             CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
                 CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWCGROUP,
             deny, "");
      f.Jump(BPF_JSET, CLONE_THREAD, allow, deny);
      return;
    case RefusedWhen::kOtherProcessOr0:
      f.LoadArgument(0);
      f.JumpIfOneOf({0, pid}, allow, deny);
      return;
    case RefusedWhen::kOtherProcess:
      f.LoadArgument(0);
      f.Jump(BPF_JEQ, pid, allow, deny);
      return;
    case RefusedWhen::kOtherProcessPriority:
    case RefusedWhen::kOtherProcessIoPriority:
      // A process (not a group or a user), and this one: 0 or its id.
      f.LoadArgument(0);
      f.Jump(BPF_JEQ,
             when == RefusedWhen::kOtherProcessPriority
                 ? static_cast<uint32_t>(PRIO_PROCESS)
                 : kIoprioWhoProcess,
             "", deny);
      f.LoadArgument(1);
      f.JumpIfOneOf({0, pid}, allow, deny);
      return;
    case RefusedWhen::kSignalOwner:
      // A descriptor's events signalled to another process: a signal the
      // kernel sends for urlcat.
      f.LoadArgument(1);
      f.JumpIfOneOf({F_SETOWN, F_SETOWN_EX, F_SETSIG}, deny, allow);
      return;
    case RefusedWhen::kTerminalInput:
      // Pushing bytes into a terminal's input: the shell would run them
      // after urlcat has ended, outside any room; a console's function
      // keys are the same by another route.
      f.LoadArgument(1);
      f.JumpIfOneOf({TIOCSTI, TIOCLINUX, kKdskbsent}, deny, allow);
      return;
    case RefusedWhen::kNotForFetching:
      // TCP and UDP over IPv4 and IPv6; UNIX sockets, which the name
      // service may use (nscd, systemd-resolved); the route socket that
      // getaddrinfo asks for the machine's addresses. Not raw or packet
      // sockets, SCTP or Multipath TCP, whose binding Landlock does not see.
      f.LoadArgument(0);
      f.Jump(BPF_JEQ, AF_UNIX, unix_streams ? allow : "unix", "");
      f.Jump(BPF_JEQ, AF_NETLINK, "netlink", "");
      f.Jump(BPF_JEQ, AF_INET, "ip", "");
      f.Jump(BPF_JEQ, AF_INET6, "ip", deny);
      f.Label("ip");
      f.LoadArgument(1);
      f.And(~static_cast<uint32_t>(SOCK_NONBLOCK | SOCK_CLOEXEC));
      f.Jump(BPF_JEQ, SOCK_STREAM, "stream", "");
      f.Jump(BPF_JEQ, SOCK_DGRAM, "datagram", deny);
      f.Label("stream");
      f.LoadArgument(2);
      f.JumpIfOneOf({0, IPPROTO_TCP}, allow, deny);
      f.Label("datagram");
      f.LoadArgument(2);
      f.JumpIfOneOf({0, IPPROTO_UDP}, allow, deny);
      f.Label("netlink");
      f.LoadArgument(2);
      f.Jump(BPF_JEQ, NETLINK_ROUTE, allow, deny);
      if (!unix_streams) {
        // Where Landlock cannot tell socket files apart: a datagram may
        // go to syslog, a stream or a seqpacket socket to nothing the
        // name service needs (an ssh agent, a D-Bus bus).
        f.Label("unix");
        f.LoadArgument(1);
        f.And(0xF);  // the type, without SOCK_NONBLOCK and SOCK_CLOEXEC
        f.JumpIfOneOf({SOCK_STREAM, SOCK_SEQPACKET}, deny, allow);
      }
      return;
  }
}

// The filter for a process whose id is `pid`. Each refused call is a
// block of its own, so that every jump stays within its block or goes to
// the next one; the checks of the architecture return at once.
std::vector<sock_filter> ProgramFor(uint32_t pid, bool unix_streams) {
  Filter f;
  f.Load(offsetof(struct seccomp_data, arch));
  // Another architecture's calls (i386's, on x86-64) are not urlcat's.
  f.Jump(BPF_JEQ, kArch, "native", "");
  f.Return(SECCOMP_RET_ERRNO | ENOSYS);
  f.Label("native");
  f.Load(offsetof(struct seccomp_data, nr));
#if defined(__x86_64__)
  // The x32 calls, numbered from bit 30.
  f.Jump(BPF_JGE, 0x40000000U, "", "x64");
  f.Return(SECCOMP_RET_ERRNO | ENOSYS);
  f.Label("x64");
#endif
  int block = 0;
  for (const RefusedCall& call : RefusedCalls()) {
    const std::string next = "next" + std::to_string(block);
    const std::string deny = "deny" + std::to_string(block);
    const std::string allow = "allow" + std::to_string(block);
    ++block;
    f.Jump(BPF_JEQ, static_cast<uint32_t>(call.number), "", next);
    AddCondition(f, call.when, pid, unix_streams, deny, allow);
    f.Label(deny);
    f.Return(SECCOMP_RET_ERRNO | static_cast<uint32_t>(call.error));
    f.Label(allow);
    f.Return(SECCOMP_RET_ALLOW);
    f.Label(next);
  }
  f.Return(SECCOMP_RET_ALLOW);
  return f.Assemble();
}

bool InstallSeccomp(bool unix_streams) {
  std::vector<sock_filter> program_code =
      ProgramFor(static_cast<uint32_t>(getpid()), unix_streams);
  if (program_code.empty()) return false;
  const sock_fprog program{static_cast<unsigned short>(program_code.size()),
                           program_code.data()};
  // prctl rather than seccomp(2): qemu-user refuses it for the program it
  // runs, where seccomp(2) would reach the host and filter qemu itself.
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// Empties every set of capabilities: what root, or a program given file
// capabilities, could still do past the walls (vetoing other programs'
// opens, a console's keys, the network's configuration). The bounding set
// needs CAP_SETPCAP to be emptied, which only such a process has, and only
// it could ever regain a capability. Done after the file identity is
// chosen, which needs CAP_SETUID; true when nothing is left.
bool DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  const auto none = [&] {
    // The ambient set is within the permitted one.
    return std::all_of(std::begin(data), std::end(data), [](const auto& part) {
      return part.effective == 0 && part.permitted == 0 &&
             part.inheritable == 0;
    });
  };
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // A user's process holds none, and with no new privileges can gain none:
  // nothing to do.
  if (none()) return true;
  for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0;
       ++capability) {
    prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
  }
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  data[0] = data[1] = {};
  if (syscall(SYS_capset, &header, data) != 0) return false;
  return syscall(SYS_capget, &header, data) == 0 && none();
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

// Adds a rule that lets the process connect to the socket file at `path`,
// where it is one.
void AllowSocket(int ruleset, const std::string& path,
                 const LandlockRights& rights) {
  FileDescriptor place(open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat facts;
  if (place.get() < 0 || fstat(place.get(), &facts) != 0 ||
      !S_ISSOCK(facts.st_mode)) {
    return;
  }
  PathBeneathAttr rule{};
  rule.allowed_access = rights.connect_socket;
  rule.parent_fd = place.get();
  syscall(kAddRule, ruleset, kRulePathBeneath, &rule, 0);
}

// How many of a trust directory's links are read. The distributions'
// stores link into folders granted already (kAllowedPlaces); another
// store links into one or two folders of its own, which its first links
// show. Reading every link would cost each run a call per certificate
// (about 1.5 ms for Debian's 290 entries here), http fetches included.
constexpr size_t kLinksRead = 16;

// A trust directory's certificates may be links to files elsewhere
// (openssl rehash, update-ca-certificates, Arch's update-ca-trust): the
// folders where the first of them end. Only the first link into each
// folder is followed to its end.
void AddLinkTargets(const std::string& dir, std::vector<std::string>& out) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  std::vector<std::pair<std::string, std::string>> links;
  char text[PATH_MAX];
  while (const dirent* entry = readdir(listing)) {
    if (links.size() == kLinksRead) break;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    const ssize_t length =
        readlinkat(dirfd(listing), entry->d_name, text, sizeof text);
    if (length <= 0 || length == sizeof text) continue;
    links.emplace_back(entry->d_name, std::string(text, length));
  }
  closedir(listing);
  for (const std::string& name : LinksIntoNewFolders(links)) {
    char* real = realpath((dir + "/" + name).c_str(), nullptr);
    if (real == nullptr) continue;
    std::string place(real);
    free(real);
    const size_t slash = place.rfind('/');
    // A link straight into / or /etc: that file alone, not its folder.
    if (slash != 0 && slash != std::string::npos &&
        place.compare(0, slash, "/etc") != 0) {
      place.resize(slash);
    }
    if (std::find(out.begin(), out.end(), place) == out.end()) {
      out.push_back(std::move(place));
    }
  }
}

// Takes nobody's identity for what files it may read (fsuid, fsgid, no
// supplementary groups), so that /etc can be granted without its secrets:
// shadow, the host keys and the TLS keys are root's, and nobody cannot read
// them. Taking a non-zero fsuid also drops root's powers over files from
// the capabilities in effect. Undone, and false, where it cannot be done
// or `must_read` would be out of reach.
bool ReadFilesAsNobody(const std::vector<std::string>& must_read) {
  // As many as there are (NGROUPS_MAX of them would be 256 KiB to zero).
  std::vector<gid_t> groups(std::max(getgroups(0, nullptr), 0));
  const int group_count =
      getgroups(static_cast<int>(groups.size()), groups.data());
  setfsgid(kNobody);
  setfsuid(kNobody);
  bool done = group_count >= 0 && static_cast<uid_t>(setfsuid(-1)) == kNobody &&
              static_cast<gid_t>(setfsgid(-1)) == kNobody &&
              setgroups(0, nullptr) == 0;
  for (const std::string& path : must_read) {
    if (!done) break;
    struct stat facts;
    if (path.empty()) continue;
    if (stat(path.c_str(), &facts) != 0) {
      done = errno == ENOENT;  // out of nobody's reach, or not there at all
      continue;
    }
    const int mode = S_ISDIR(facts.st_mode) ? R_OK | X_OK : R_OK;
    done = faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
  }
  if (!done) {
    if (group_count >= 0)
      setgroups(static_cast<size_t>(group_count), groups.data());
    setfsuid(0);
    setfsgid(getegid());
  }
  return done;
}

struct LandlockResult {
  int abi = 0;
  bool as_nobody = false;
};

LandlockResult InstallLandlock(const std::vector<std::string>& also_read,
                               const std::vector<std::string>& sockets) {
  const long abi = syscall(kCreateRuleset, nullptr, 0, kRulesetVersion);
  if (abi < 1) return {};
  const LandlockRights rights = RightsForAbi(static_cast<int>(abi));
  RulesetAttr attr{rights.handled_fs, rights.handled_net, rights.scoped};
  const size_t size = rights.scoped != 0        ? sizeof attr
                      : rights.handled_net != 0 ? 2 * sizeof(uint64_t)
                                                : sizeof(uint64_t);
  FileDescriptor ruleset(
      static_cast<int>(syscall(kCreateRuleset, &attr, size, 0)));
  if (ruleset.get() < 0) return {};
  // Allow opens each place following its links: the rule is on where it
  // leads, which is what Landlock checks.
  for (const AllowedPlace& place : kAllowedPlaces) {
    Allow(ruleset.get(), place.path, place.execute, rights);
  }
  std::vector<std::string> extra;
  for (const std::string& path : also_read) {
    if (path.empty()) continue;
    extra.push_back(path);
    AddLinkTargets(path, extra);
  }
  for (const std::string& path : extra) {
    Allow(ruleset.get(), path, false, rights);
  }
  if (rights.connect_socket != 0) {
    for (const std::string& path : sockets) {
      AllowSocket(ruleset.get(), path, rights);
    }
  }
  if ((rights.handled_net & kBindUdp) != 0) {
    // A UDP socket that connects (the resolver's) is bound to a port the
    // kernel picks, which Landlock checks as port 0: that one is let
    // through, any port named is not.
    NetPortAttr ephemeral{kBindUdp, 0};
    syscall(kAddRule, ruleset.get(), kRuleNetPort, &ephemeral, 0);
  }

  LandlockResult result;
  std::string resolv_conf;
  if (char* real = realpath("/etc/resolv.conf", nullptr)) {
    resolv_conf = real;
    free(real);
  }
  const ResolverAccess access_plan =
      PlanResolverAccess(resolv_conf, setfsuid(-1) == 0);
  bool grant = !access_plan.folder.empty();
  if (grant && access_plan.as_nobody) {
    // Everything the room lets it read must stay within nobody's reach: a
    // root directory of mode 0700 (a chroot, a container) would otherwise
    // hide /etc/hosts and the libraries.
    std::vector<std::string> must_read = extra;
    for (const AllowedPlace& place : kAllowedPlaces) {
      must_read.emplace_back(place.path);
    }
    grant = result.as_nobody = ReadFilesAsNobody(must_read);
  }
  // A user who can reach the TLS keys (the ssl-cert group) is not given
  // /etc: the keys stay out of the room.
  if (grant && access_plan.folder == "/etc" &&
      faccessat(AT_FDCWD, "/etc/ssl/private", X_OK, AT_EACCESS) == 0) {
    grant = false;
  }
  if (grant) Allow(ruleset.get(), access_plan.folder, false, rights);

  if (syscall(kRestrictSelf, ruleset.get(), 0) != 0) return {};
  result.abi = static_cast<int>(abi);
  return result;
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
  if (abi >= 6) rights.scoped = kScopeAbstractUnix | kScopeSignal;
  if (abi >= 9) {
    rights.handled_fs |= kResolveUnix;
    rights.connect_socket = kResolveUnix;
  }
  // Binding a UDP port; a socket that connects gets its port without.
  if (abi >= 10) rights.handled_net |= kBindUdp;
  rights.read_file = kReadFile;
  rights.read_dir = kReadFile | kReadDir;
  rights.execute = kExecute;
  return rights;
}

const std::vector<RefusedCall>& RefusedCalls() {
  using When = RefusedWhen;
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
      // Landlock governs truncating by name from its ABI 3 on; a fetch
      // never does it.
      {__NR_truncate, EPERM, "truncating files by name"},
      {__NR_open_by_handle_at, EPERM, "files by handle"},
      {__NR_ioctl, EPERM, "typing into the terminal", When::kTerminalInput},
      // A socket never bound gets a port when it listens, which Landlock's
      // bind rule does not see; a fetch only connects.
      {__NR_listen, EPERM, "listening"},
      {__NR_socket, EPERM, "sockets a fetch does not use",
       When::kNotForFetching},
      // glibc makes threads with clone (see clone3 above).
      {__NR_clone, EPERM, "processes and namespaces", When::kNotAThread},
#ifdef __NR_fork
      {__NR_fork, EPERM, "processes"},
      {__NR_vfork, EPERM, "processes"},
#endif
      {__NR_prlimit64, EPERM, "other processes' limits",
       When::kOtherProcessOr0},
  // Landlock governs no metadata: a key made readable to all, a
  // set-user-ID copy of a shell.
#ifdef __NR_chmod
      {__NR_chmod, EPERM, "file modes"},
      {__NR_chown, EPERM, "file owners"},
      {__NR_lchown, EPERM, "file owners"},
      {__NR_utime, EPERM, "file times"},
      {__NR_utimes, EPERM, "file times"},
      {__NR_futimesat, EPERM, "file times"},
#endif
      {__NR_fchmod, EPERM, "file modes"},
      {__NR_fchmodat, EPERM, "file modes"},
      {kFchmodat2, EPERM, "file modes"},
      {__NR_fchown, EPERM, "file owners"},
      {__NR_fchownat, EPERM, "file owners"},
      {__NR_utimensat, EPERM, "file times"},
      {__NR_setxattr, EPERM, "extended attributes"},
      {__NR_lsetxattr, EPERM, "extended attributes"},
      {__NR_fsetxattr, EPERM, "extended attributes"},
      {kSetxattrat, EPERM, "extended attributes"},
      {__NR_removexattr, EPERM, "extended attributes"},
      {__NR_lremovexattr, EPERM, "extended attributes"},
      {__NR_fremovexattr, EPERM, "extended attributes"},
      {kRemovexattrat, EPERM, "extended attributes"},
      {__NR_sethostname, EPERM, "the machine's names"},
      {__NR_setdomainname, EPERM, "the machine's names"},
      // Signals to itself only (abort, for one); Landlock's scoping does
      // the same where the kernel has it.
      {__NR_kill, EPERM, "signals to other processes", When::kOtherProcess},
      {__NR_tgkill, EPERM, "signals to other processes", When::kOtherProcess},
      {__NR_tkill, EPERM, "signals to other processes"},
      {__NR_rt_sigqueueinfo, EPERM, "signals to other processes",
       When::kOtherProcess},
      {__NR_rt_tgsigqueueinfo, EPERM, "signals to other processes",
       When::kOtherProcess},
      {__NR_pidfd_send_signal, EPERM, "signals to other processes"},
      // Root may read files as nobody in the room; it stays so.
      {__NR_setuid, EPERM, "identities"},
      {__NR_setgid, EPERM, "identities"},
      {__NR_setreuid, EPERM, "identities"},
      {__NR_setregid, EPERM, "identities"},
      {__NR_setresuid, EPERM, "identities"},
      {__NR_setresgid, EPERM, "identities"},
      {__NR_setfsuid, EPERM, "identities"},
      {__NR_setfsgid, EPERM, "identities"},
      {__NR_setgroups, EPERM, "identities"},
      {__NR_capset, EPERM, "identities"},
      // Memory, queues and semaphores that other processes share, which
      // neither Landlock nor the file modes of the room govern.
      {__NR_shmget, EPERM, "System V IPC"},
      {__NR_shmat, EPERM, "System V IPC"},
      {__NR_shmdt, EPERM, "System V IPC"},
      {__NR_shmctl, EPERM, "System V IPC"},
      {__NR_msgget, EPERM, "System V IPC"},
      {__NR_msgsnd, EPERM, "System V IPC"},
      {__NR_msgrcv, EPERM, "System V IPC"},
      {__NR_msgctl, EPERM, "System V IPC"},
      {__NR_semget, EPERM, "System V IPC"},
      {__NR_semop, EPERM, "System V IPC"},
      {__NR_semtimedop, EPERM, "System V IPC"},
      {__NR_semctl, EPERM, "System V IPC"},
      // A descriptor's events signalled to another process: a signal the
      // kernel sends for urlcat, on kernels without Landlock's scoping.
      {__NR_fcntl, EPERM, "signals to other processes", When::kSignalOwner},
      // Other processes' scheduling; its own (0, or its id) stays its own
      // to set.
      {__NR_setpriority, EPERM, "other processes' scheduling",
       When::kOtherProcessPriority},
      {__NR_ioprio_set, EPERM, "other processes' scheduling",
       When::kOtherProcessIoPriority},
      {__NR_sched_setaffinity, EPERM, "other processes' scheduling",
       When::kOtherProcessOr0},
      {__NR_sched_setscheduler, EPERM, "other processes' scheduling",
       When::kOtherProcessOr0},
      {__NR_sched_setparam, EPERM, "other processes' scheduling",
       When::kOtherProcessOr0},
      {__NR_sched_setattr, EPERM, "other processes' scheduling",
       When::kOtherProcessOr0},
      // What root's capabilities reached before they were dropped, refused
      // again: watching and vetoing other programs' opens, hanging the
      // terminal up.
      {__NR_fanotify_init, EPERM, "other programs' files"},
      {__NR_vhangup, EPERM, "the terminal"},
  };
  return calls;
}

void EnableConfinement() { enabled = !kSanitized; }

Confinement Confine(const std::vector<std::string>& also_read) {
  if (!enabled) return {};
  return ConfineNow(also_read, {});
}

// The hosts line of /etc/nsswitch.conf; empty where there is none.
std::string HostsLine() {
  FileDescriptor file(open("/etc/nsswitch.conf", O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return {};
  std::string text;
  char piece[4096];
  for (ssize_t n; (n = read(file.get(), piece, sizeof piece)) > 0;) {
    text.append(piece, static_cast<size_t>(n));
    if (text.size() > (1 << 20)) break;
  }
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (line.substr(0, 6) == "hosts:") return std::string(line);
    at = end + 1;
  }
  return {};
}

Confinement ConfineNow(const std::vector<std::string>& also_read,
                       const std::vector<std::string>& also_connect) {
  Confinement confinement;
  if (done) return confinement;
  done = true;
  confinement.no_new_privileges = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
  if (!confinement.no_new_privileges) return confinement;
  // The sockets the name service speaks through stay reachable: by
  // Landlock's rule where it can tell socket files apart, else by letting
  // UNIX sockets be made at all where the hosts line needs them.
  const std::vector<std::string> module_sockets =
      NameServiceSockets(HostsLine());
  std::vector<std::string> sockets = module_sockets;
  sockets.emplace_back(kNscdSocket);
  sockets.insert(sockets.end(), also_connect.begin(), also_connect.end());
  const LandlockResult landlock = InstallLandlock(also_read, sockets);
  confinement.landlock_abi = landlock.abi;
  confinement.as_nobody = landlock.as_nobody;
  confinement.no_capabilities = DropCapabilities();
  confinement.seccomp =
      InstallSeccomp(RightsForAbi(landlock.abi).connect_socket != 0 ||
                     !module_sockets.empty());
  return confinement;
}

std::vector<FilterInstruction> SeccompProgram(uint32_t pid, bool unix_streams) {
  std::vector<FilterInstruction> program;
  for (const sock_filter& i : ProgramFor(pid, unix_streams)) {
    program.push_back({i.code, i.jt, i.jf, i.k});
  }
  return program;
}

}  // namespace System
