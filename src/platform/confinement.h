// The room a fetch runs in once it is about to read a server's bytes: no
// new privileges, a seccomp filter that refuses what a fetcher never needs,
// and Landlock rules that let it read only what a fetch may still need and
// write nothing by path. Best effort: where the kernel lacks Landlock or
// seccomp, the process runs as it would have; confinement is a second wall,
// never a reason to fail a fetch.
#ifndef URLCAT_PLATFORM_CONFINEMENT_H_
#define URLCAT_PLATFORM_CONFINEMENT_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace System {

/// A place a confined process may still read, beneath it, and why.
struct AllowedPlace {
  const char* path;
  bool execute;  ///< libraries, mapped to run (name-service modules)
  const char* why;
};

/// The places every fetch may read; the trust a request uses comes on top.
inline constexpr std::array<AllowedPlace, 16> kAllowedPlaces = {{
    {"/etc/hosts", false, "host names"},
    {"/etc/resolv.conf", false, "DNS servers"},
    {"/etc/nsswitch.conf", false, "how glibc looks names up"},
    {"/etc/host.conf", false, "the resolver's options"},
    {"/etc/gai.conf", false, "which address to try first"},
    {"/etc/services", false, "port names"},
    {"/etc/ld.so.cache", false, "where glibc finds name-service modules"},
    {"/etc/ssl", false, "OpenSSL's configuration and the system's trust"},
    {"/etc/pki", false, "the system's trust (Fedora, RHEL)"},
    {"/usr/share/ca-certificates", false, "what the trust store links to"},
    {"/usr/local/share/ca-certificates", false, "the same, added locally"},
    {"/lib", true, "libraries: name-service modules glibc loads"},
    {"/lib64", true, "the same"},
    {"/usr/lib", true, "the same"},
    {"/usr/lib64", true, "the same"},
    {"/usr/local/lib", true, "the same"},
}};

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
  bool operator==(const LandlockRights&) const = default;
};

/// The rights at `abi` (1 and on; 0 for none).
LandlockRights RightsForAbi(int abi);

/// A system call the filter refuses, the error it gets, and why.
struct RefusedCall {
  long number;
  int error;
  const char* why;
};

/// The calls refused on this processor's architecture.
const std::vector<RefusedCall>& RefusedCalls();

/// What Confine applied.
struct Confinement {
  bool no_new_privileges = false;
  bool seccomp = false;
  int landlock_abi = 0;  ///< 0: none
};

/// Process start-up turns confinement on for the requests this process
/// makes; until then, and in the sanitizers' builds (whose run-time reads
/// /proc and traces the process at exit), Confine does nothing.
void EnableConfinement();

/// Confines the process, once, if enabled: reading is left to
/// kAllowedPlaces and `also_read` (files or directories; empty ones and
/// missing ones are passed over), writing and creating by path to nothing,
/// binding a TCP port to nothing, and the calls of RefusedCalls() fail.
Confinement Confine(const std::vector<std::string>& also_read);

/// The same, whether enabled or not: for tests, in a child process.
Confinement ConfineNow(const std::vector<std::string>& also_read);

}  // namespace System

#endif  // URLCAT_PLATFORM_CONFINEMENT_H_
