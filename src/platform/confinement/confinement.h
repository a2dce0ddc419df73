// The room a fetch runs in once it is about to read a server's bytes: no
// new privileges, a seccomp filter that refuses what a fetcher never needs,
// and Landlock rules that let it read only what a fetch may still need and
// write nothing by path. Best effort: where the kernel lacks Landlock or
// seccomp, the process runs as it would have; confinement is a second wall,
// never a reason to fail a fetch.
#ifndef URLCAT_PLATFORM_CONFINEMENT_CONFINEMENT_H_
#define URLCAT_PLATFORM_CONFINEMENT_CONFINEMENT_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace System {

/// A place a confined process may still read, beneath it, and why.
struct AllowedPlace {
  const char* path;
  bool execute;  ///< libraries, mapped to run (name-service modules)
  const char* why;
};

/// The places every fetch may read; the trust a request uses comes on top,
/// and so does the folder where /etc/resolv.conf is replaced (see
/// PlanResolverAccess). Only what trust needs of /etc/ssl and /etc/pki:
/// never their private/, where servers keep their keys.
inline constexpr std::array<AllowedPlace, 21> kAllowedPlaces = {{
    {"/etc/hosts", false, "host names"},
    {"/etc/resolv.conf", false, "DNS servers"},
    {"/etc/nsswitch.conf", false, "how glibc looks names up"},
    {"/etc/host.conf", false, "the resolver's options"},
    {"/etc/gai.conf", false, "which address to try first"},
    {"/etc/services", false, "port names"},
    {"/etc/ld.so.cache", false, "where glibc finds name-service modules"},
    {"/etc/ssl/certs", false, "the system's trust (Debian, Arch, Alpine)"},
    {"/etc/ssl/openssl.cnf", false, "OpenSSL's configuration"},
    {"/etc/pki/tls/certs", false, "the system's trust (Fedora, RHEL)"},
    {"/etc/pki/ca-trust", false, "the same, as extracted"},
    {"/etc/pki/tls/openssl.cnf", false, "OpenSSL's configuration (Fedora)"},
    {"/usr/share/ca-certificates", false, "what the trust store links to"},
    {"/usr/local/share/ca-certificates", false, "the same, added locally"},
    {"/etc/ca-certificates", false, "what the trust store links to (Arch)"},
    {"/var/lib/ca-certificates", false, "the trust store (openSUSE)"},
    {"/lib", true, "libraries: name-service modules glibc loads"},
    {"/lib64", true, "the same"},
    {"/usr/lib", true, "the same"},
    {"/usr/lib64", true, "the same"},
    {"/usr/local/lib", true, "the same"},
}};

/// How the room lets a look-up read /etc/resolv.conf after the file was
/// replaced by rename (NetworkManager, resolvconf, systemd-resolved and
/// dhclient all write a new file and rename it over the old one): a rule
/// on a file holds only for the file it was made for, so the folder where
/// the replacing happens is granted instead.
struct ResolverAccess {
  std::string folder;      ///< granted to read, beneath; empty: none
  bool as_nobody = false;  ///< only once root reads files as nobody would
  bool operator==(const ResolverAccess&) const = default;
};

/// The access for `target`, where /etc/resolv.conf leads once every link
/// is followed ("" when there is none), for a process that reads files as
/// root (`root`) or not. A folder of the resolver's own (/run/systemd/
/// resolve, /run/resolvconf, /run/NetworkManager) is granted as it is to a
/// user, who cannot read root's files there anyway, and to root only where
/// it holds nothing that is root's alone (`holds_secrets(folder)`, asked
/// only then: a file others may not read, a folder they may not enter,
/// such as NetworkManager's system-connections with its Wi-Fi passwords);
/// else root gets it as nobody. /etc itself holds nothing that a user who
/// is not root cannot already read, so it is granted to such a user; root
/// gets it only as nobody. "/" is never granted.
ResolverAccess PlanResolverAccess(
    std::string_view target, bool root,
    const std::function<bool(const std::string& folder)>& holds_secrets);

/// Of a trust directory's links (`links`: each entry's name and what the
/// link reads), the first that leads into each folder, by the links' own
/// text: those whose targets, followed to the end, show where the store's
/// certificates lie, without following every link. A link to another
/// entry of the same directory leads nowhere new.
std::vector<std::string> LinksIntoNewFolders(
    const std::vector<std::pair<std::string, std::string>>& links);

/// The Landlock rights asked for at an ABI version: those it handles
/// (refused unless a rule grants them) for files and for the network, and
/// those a rule grants to read, or to read and run. Never a right the ABI
/// does not know: the kernel would refuse the whole ruleset.
struct LandlockRights {
  uint64_t handled_fs = 0;
  uint64_t handled_net = 0;
  uint64_t read_file = 0;  ///< on a file
  uint64_t read_dir = 0;   ///< on a directory: its files, beneath
  uint64_t execute = 0;    ///< added for libraries
  uint64_t scoped = 0;     ///< abstract UNIX sockets and signals (ABI 6)
  /// On a socket file: connecting to it (ABI 9); 0 where the ABI cannot
  /// refuse it.
  uint64_t connect_socket = 0;
  bool operator==(const LandlockRights&) const = default;
};

/// The rights at `abi` (1 and on; 0 for none).
LandlockRights RightsForAbi(int abi);

/// The socket files that the name-service modules of `hosts`, the hosts
/// line of nsswitch.conf ("hosts: files resolve [!UNAVAIL=return] dns"),
/// speak through: systemd-resolved's, avahi's (mdns*), sssd's. Empty when
/// no module of the line needs one (files, dns, myhostname).
std::vector<std::string> NameServiceSockets(std::string_view hosts);

/// nscd's socket, which glibc asks first for any look-up, whatever the
/// hosts line says, and does without when it cannot connect.
inline constexpr const char* kNscdSocket = "/run/nscd/socket";

/// When the filter refuses a call: always, or only for some arguments.
enum class RefusedWhen {
  kAlways,
  kNotAThread,    ///< clone: a new process, or new namespaces
  kOtherProcess,  ///< its first argument is not this process's id
  kNotItself,     ///< its first argument is not 0, the calling process
  /// setpriority: not PRIO_PROCESS, or not 0 (this process)
  kOtherProcessPriority,
  /// ioprio_set: not IOPRIO_WHO_PROCESS, or not 0 (this process)
  kOtherProcessIoPriority,
  kSignalOwner,    ///< fcntl: F_SETOWN, F_SETOWN_EX, F_SETSIG
  kTerminalInput,  ///< ioctl: TIOCSTI, TIOCLINUX, KDSKBSENT
  /// socket: not TCP or UDP over IP, UNIX or route; and, where the room
  /// cannot tell socket files apart and the name service needs none, not
  /// a UNIX stream or seqpacket socket either
  kNotForFetching,
};

/// A system call the filter refuses, the error it gets, and why.
struct RefusedCall {
  long number;
  int error;
  const char* why;
  RefusedWhen when = RefusedWhen::kAlways;
};

/// The calls refused on this processor's architecture, as the table the
/// filter is assembled from (refused_calls.txt, by libseccomp when urlcat is
/// built) gives them.
const std::vector<RefusedCall>& RefusedCalls();

/// An instruction of a seccomp program (classic BPF), as the kernel runs
/// it.
struct FilterInstruction {
  uint16_t code;
  uint8_t jt;
  uint8_t jf;
  uint32_t k;
};

/// The program that confining would install in a process whose id is
/// `pid`, for tests to run over every call; empty where it does not hold
/// the comparisons with the process's id where the build said (and then
/// none is installed). Without `unix_streams`, UNIX stream and seqpacket
/// sockets are refused too.
std::vector<FilterInstruction> SeccompProgram(uint32_t pid,
                                              bool unix_streams = true);

/// What the room lets a fetch read besides kAllowedPlaces, found from the
/// places a request names (its trust) and from where /etc/resolv.conf
/// leads.
struct PlacesToRead {
  /// The places named (files or directories; empty and missing ones are
  /// passed over), and the folders that the links of a directory among
  /// them lead into, every link read once.
  std::vector<std::string> paths;
  /// The resolver's folder, and whether root reads files as nobody for it.
  ResolverAccess resolver;
  /// For root that would read files as nobody: the first file among the
  /// places that only root may read, for which it keeps its own identity
  /// ("" for none).
  std::string root_only;
};

/// The PlacesToRead of `also_read`. With `beside`, found on a thread of its
/// own while the caller sets the rest of its request up (OpenSSL, for an
/// https address): reading a trust directory costs a call per certificate.
/// The thread runs only when a processor would be idle otherwise
/// (SCHED_IDLE), so it never holds the caller up; Get waits for it.
/// Without, Get looks then. Nothing is looked for where confinement is not
/// enabled.
class PlacesAhead {
 public:
  PlacesAhead(std::vector<std::string> also_read, bool beside);
  PlacesAhead(const PlacesAhead&) = delete;
  PlacesAhead& operator=(const PlacesAhead&) = delete;
  ~PlacesAhead();

  /// The places, once found.
  const PlacesToRead& Get();

  struct Search;

 private:
  std::unique_ptr<Search> search_;
};

/// What Confine applied.
struct Confinement {
  bool no_new_privileges = false;
  bool seccomp = false;
  int landlock_abi = 0;    ///< 0: none
  bool as_nobody = false;  ///< root reads files as nobody would
  /// No capability is left: effective, permitted, inheritable, ambient,
  /// and (where the process could empty it) the bounding set.
  bool no_capabilities = false;
  /// Why root kept its own identity for files where it would have read as
  /// nobody: a file it must read that only root may (PlacesToRead).
  std::string kept_root;
};

/// Process start-up turns confinement on for the requests this process
/// makes; until then, and in the sanitizers' builds (whose run-time reads
/// /proc and traces the process at exit), Confine does nothing.
void EnableConfinement();

/// Confines the process, once, if enabled: reading is left to
/// kAllowedPlaces, the resolver's folder (PlanResolverAccess) and the
/// places found (PlacesAhead), writing and creating by path to
/// nothing, binding a TCP port to nothing, abstract UNIX sockets and
/// signals to the process itself, and the calls of RefusedCalls() fail.
/// Root, where it would be granted /etc or a resolver's folder that holds
/// what is root's alone, first takes nobody's identity for files, unless
/// what it must read would then be out of its reach.
Confinement Confine(PlacesAhead& places);

/// The same, with the places found here and now (`also_read`).
Confinement Confine(const std::vector<std::string>& also_read);

/// The same, whether enabled or not: for tests, in a child process.
/// `also_connect` names socket files it may connect to besides the name
/// service's.
Confinement ConfineNow(const std::vector<std::string>& also_read,
                       const std::vector<std::string>& also_connect = {});

}  // namespace System

#endif  // URLCAT_PLATFORM_CONFINEMENT_CONFINEMENT_H_
