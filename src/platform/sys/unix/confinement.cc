// Linux: prctl(PR_SET_NO_NEW_PRIVS), a seccomp BPF filter, and Landlock by
// its system calls (the kernel's samples/landlock/sandboxer.c shows the
// same best-effort use).
#include "platform/confinement/confinement.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/confinement/seccomp_filter.h"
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

bool enabled = false;
bool done = false;

// Never in the sanitizers' builds (see EnableConfinement), nor in the
// benchmark's build that measures what the room costs.
#if defined(__SANITIZE_ADDRESS__) || defined(URLCAT_BENCH_UNCONFINED)
constexpr bool kNeverConfined = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
constexpr bool kNeverConfined = true;
#else
constexpr bool kNeverConfined = false;
#endif
#else
constexpr bool kNeverConfined = false;
#endif

// The filter for a process whose id is `pid`, as scripts/lib/seccomp-filter
// assembled it with libseccomp from refused_calls.txt when urlcat was built:
// the process's id put where the filter compares a signal's target with it.
template <size_t size, size_t places>
std::vector<FilterInstruction> Patched(const FilterInstruction (&code)[size],
                                       const uint16_t (&pid_at)[places],
                                       uint32_t pid) {
  std::vector<FilterInstruction> program(std::begin(code), std::end(code));
  for (const uint16_t at : pid_at) {
    if (program[at].k != Seccomp::kPidPlaceholder) return {};
    program[at].k = pid;
  }
  return program;
}

bool InstallSeccomp(bool unix_streams) {
  std::vector<sock_filter> program_code;
  for (const FilterInstruction& i :
       SeccompProgram(static_cast<uint32_t>(getpid()), unix_streams)) {
    program_code.push_back({i.code, i.jt, i.jf, i.k});
  }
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
  // Up to the first the kernel does not know (EINVAL), or to the first it
  // will not drop (EPERM: without CAP_SETPCAP it drops none).
  for (int capability = 0; prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) == 0;
       ++capability) {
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

// Only root reads it: a regular file that others may not read.
bool RootsAlone(const struct stat& facts) {
  return S_ISREG(facts.st_mode) && (facts.st_mode & S_IROTH) == 0;
}

// A trust directory's certificates may be links to files elsewhere
// (openssl rehash, update-ca-certificates, Arch's update-ca-trust, a
// store of links into /gnu/store): the folders where they end, every link
// read once; only the first link into each folder is followed to its end.
// For root (`as_root`), also the first of its certificates that only root
// may read, into `root_only`.
void AddLinkTargets(const std::string& dir, bool as_root,
                    std::vector<std::string>& out, std::string& root_only) {
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  struct Entry {
    std::string name;
    bool link;
    std::string target;  // what the link reads
    bool roots_alone = false;
  };
  std::vector<Entry> entries;
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    entries.push_back({entry->d_name,
                       entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN,
                       {}});
  }
  const int at = dirfd(listing);
  char text[PATH_MAX];
  // The folders links lead into, open, so that what a link leads to is
  // found from there in one step rather than from / again.
  std::vector<std::pair<std::string, FileDescriptor>> folders;
  const auto folder_of = [&](const std::string& folder) {
    for (const auto& [name, open_folder] : folders) {
      if (name == folder) return open_folder.get();
    }
    folders.emplace_back(
        folder, FileDescriptor(openat(at, folder.c_str(),
                                      O_PATH | O_DIRECTORY | O_CLOEXEC)));
    return folders.back().second.get();
  };
  for (Entry& entry : entries) {
    if (entry.link) {
      const ssize_t length =
          readlinkat(at, entry.name.c_str(), text, sizeof text);
      if (length > 0 && length < static_cast<ssize_t>(sizeof text)) {
        entry.target.assign(text, static_cast<size_t>(length));
      }
    }
    // What the entry leads to, unless that is another entry here (a hash
    // link to a named one), which is looked at itself.
    const size_t slash = entry.target.rfind('/');
    if (!as_root ||
        (entry.link && !entry.target.empty() && slash == std::string::npos)) {
      continue;
    }
    struct stat facts;
    int found;
    if (slash != std::string::npos && slash + 1 < entry.target.size()) {
      const int folder =
          folder_of(slash == 0 ? "/" : entry.target.substr(0, slash));
      found = folder < 0 ? -1
                         : fstatat(folder, entry.target.c_str() + slash + 1,
                                   &facts, 0);
    } else {
      found = fstatat(at, entry.name.c_str(), &facts, 0);
    }
    entry.roots_alone = found == 0 && RootsAlone(facts);
  }
  closedir(listing);
  std::vector<std::pair<std::string, std::string>> links;
  for (Entry& entry : entries) {
    if (entry.roots_alone && root_only.empty())
      root_only = dir + "/" + entry.name;
    if (!entry.target.empty()) {
      links.emplace_back(std::move(entry.name), std::move(entry.target));
    }
  }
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

// Whether `folder`, or a folder beneath it, holds something that is root's
// alone: a file others may not read, a folder they may not enter. Past
// kSecretsLooked entries it is taken to (a /tmp), as it is where it cannot
// be read at all.
constexpr int kSecretsLooked = 256;

bool HoldsSecrets(const std::string& folder, int& looked) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return true;
  bool secret = false;
  std::vector<std::string> inner;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat facts;
    if (++looked > kSecretsLooked ||
        fstatat(dirfd(listing), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) !=
            0) {
      secret = true;
      break;
    }
    // A link leads elsewhere, where the folder's rule does not reach.
    if (S_ISLNK(facts.st_mode)) continue;
    if (S_ISDIR(facts.st_mode)) {
      if ((facts.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH)) {
        secret = true;
        break;
      }
      inner.push_back(folder + "/" + entry->d_name);
    } else if ((facts.st_mode & S_IROTH) == 0) {
      secret = true;
      break;
    }
  }
  closedir(listing);
  for (const std::string& below : inner) {
    if (secret) break;
    secret = HoldsSecrets(below, looked);
  }
  return secret;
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
  std::string kept_root;
};

LandlockResult InstallLandlock(const PlacesToRead& places,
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
  const std::vector<std::string>& extra = places.paths;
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
  const ResolverAccess& access_plan = places.resolver;
  bool grant = !access_plan.folder.empty();
  if (grant && access_plan.as_nobody && !places.root_only.empty()) {
    // Nobody could not read an authority the request needs: root keeps
    // its identity, and the resolver's folder is not granted.
    result.kept_root = places.root_only;
    grant = false;
  } else if (grant && access_plan.as_nobody) {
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
  static const std::vector<RefusedCall> calls(
      std::begin(Seccomp::kRefusedCalls), std::end(Seccomp::kRefusedCalls));
  return calls;
}

void EnableConfinement() { enabled = !kNeverConfined; }

namespace {

// What the room lets a fetch read besides its own places, found now.
PlacesToRead PlacesNow(const std::vector<std::string>& also_read) {
  PlacesToRead places;
  std::string resolv_conf;
  if (char* real = realpath("/etc/resolv.conf", nullptr)) {
    resolv_conf = real;
    free(real);
  }
  places.resolver = PlanResolverAccess(resolv_conf, setfsuid(-1) == 0,
                                       [](const std::string& folder) {
                                         int looked = 0;
                                         return HoldsSecrets(folder, looked);
                                       });
  // Whether a file only root may read is among the places matters only
  // where root would read them as nobody.
  const bool as_root = places.resolver.as_nobody;
  for (const std::string& path : also_read) {
    if (path.empty()) continue;
    places.paths.push_back(path);
    struct stat facts;
    if (as_root && places.root_only.empty() &&
        stat(path.c_str(), &facts) == 0 && RootsAlone(facts)) {
      places.root_only = path;
    }
    AddLinkTargets(path, as_root, places.paths, places.root_only);
  }
  return places;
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

// Confines the process, once.
Confinement Confined(const PlacesToRead& places,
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
  const LandlockResult landlock = InstallLandlock(places, sockets);
  confinement.landlock_abi = landlock.abi;
  confinement.as_nobody = landlock.as_nobody;
  confinement.kept_root = landlock.kept_root;
  confinement.no_capabilities = DropCapabilities();
  confinement.seccomp =
      InstallSeccomp(RightsForAbi(landlock.abi).connect_socket != 0 ||
                     !module_sockets.empty());
  return confinement;
}

}  // namespace

struct PlacesAhead::Search {
  std::vector<std::string> also_read;
  PlacesToRead found;
  bool looked = false;
  pthread_t thread{};
  bool running = false;
};

PlacesAhead::PlacesAhead(std::vector<std::string> also_read, bool beside)
    : search_(std::make_unique<Search>()) {
  search_->also_read = std::move(also_read);
  // Without work of the caller's own to run beside, a thread would only
  // add its start, and the wait for it, to the caller's time.
  if (!enabled || done || !beside) return;
  // Only when a processor would be idle: never ahead of the caller, whose
  // own set-up is what it runs beside.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  sched_param none{};
  pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
  pthread_attr_setschedpolicy(&attributes, SCHED_IDLE);
  pthread_attr_setschedparam(&attributes, &none);
  const auto look = [](void* search) -> void* {
    auto* s = static_cast<Search*>(search);
    s->found = PlacesNow(s->also_read);
    return nullptr;
  };
  search_->running =
      pthread_create(&search_->thread, &attributes, look, search_.get()) == 0 ||
      pthread_create(&search_->thread, nullptr, look, search_.get()) == 0;
  pthread_attr_destroy(&attributes);
  search_->looked = true;
  if (!search_->running) search_->found = PlacesNow(search_->also_read);
}

PlacesAhead::~PlacesAhead() {
  if (search_->running) pthread_join(search_->thread, nullptr);
}

const PlacesToRead& PlacesAhead::Get() {
  if (search_->running) {
    pthread_join(search_->thread, nullptr);
    search_->running = false;
  } else if (!search_->looked && enabled && !done) {
    search_->found = PlacesNow(search_->also_read);
  }
  search_->looked = true;
  return search_->found;
}

Confinement Confine(PlacesAhead& places) {
  const PlacesToRead& found = places.Get();
  if (!enabled) return {};
  return Confined(found, {});
}

Confinement Confine(const std::vector<std::string>& also_read) {
  if (!enabled || done) return {};
  return Confined(PlacesNow(also_read), {});
}

Confinement ConfineNow(const std::vector<std::string>& also_read,
                       const std::vector<std::string>& also_connect) {
  return Confined(PlacesNow(also_read), also_connect);
}

std::vector<FilterInstruction> SeccompProgram(uint32_t pid, bool unix_streams) {
  return unix_streams ? Patched(Seccomp::kWithUnixStreams,
                                Seccomp::kWithUnixStreamsPidAt, pid)
                      : Patched(Seccomp::kWithoutUnixStreams,
                                Seccomp::kWithoutUnixStreamsPidAt, pid);
}

}  // namespace System
