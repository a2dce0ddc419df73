#include "platform/confinement/confinement.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/seccomp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"

namespace System {
namespace {

constexpr uint64_t kAbi1Fs = 0x1FFF;  // execute .. make_sym

// linux/ioprio.h, which a C++ compiler cannot read on Debian 12.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioBestEffort4 = (2 << 13) | 4;

TEST(ConfinementTest, RightsAskedAtEachAbi) {
  struct Case {
    int abi;
    uint64_t handled_fs;
    uint64_t handled_net;
    uint64_t scoped;
  } cases[] = {
      {0, 0, 0, 0},
      {1, kAbi1Fs, 0, 0},
      {2, kAbi1Fs | 1 << 13, 0, 0},                      // refer
      {3, kAbi1Fs | 1 << 13 | 1 << 14, 0, 0},            // truncate
      {4, kAbi1Fs | 1 << 13 | 1 << 14, 1, 0},            // bind_tcp
      {5, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15, 1, 0},  // ioctl_dev
      // abstract UNIX sockets and signals kept inside
      {6, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15, 1, 3},
      {7, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15, 1, 3},
      // socket files
      {9, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15 | 1 << 16, 1, 3},
      // binding UDP
      {10, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15 | 1 << 16, 1 | 1 << 2, 3},
      {11, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15 | 1 << 16, 1 | 1 << 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.abi);
    const LandlockRights rights = RightsForAbi(c.abi);
    EXPECT_EQ(rights.handled_fs, c.handled_fs);
    EXPECT_EQ(rights.handled_net, c.handled_net);
    EXPECT_EQ(rights.scoped, c.scoped);
    if (c.abi == 0) continue;
    // What a rule grants is among what the ABI handles: a right it does
    // not know would make the kernel refuse the whole ruleset.
    for (const uint64_t granted : {rights.read_file, rights.read_dir,
                                   rights.execute, rights.connect_socket}) {
      EXPECT_EQ(granted & ~rights.handled_fs, 0u);
    }
    // Nothing that writes or makes anything is ever granted.
    EXPECT_EQ(rights.read_dir | rights.execute, 0b1101u);
  }
}

int LandlockAbi() { return static_cast<int>(syscall(444, nullptr, 0, 1U)); }

// A call's result: 0 or -1 with errno, as the system reports it.
struct Outcome {
  int result;
  int error;
};

Outcome Try(int result) {
  return {result < 0 ? -1 : 0, result < 0 ? errno : 0};
}

// A socket it made, closed again: made or not is what counts.
Outcome TrySocket(int family, int type, int protocol) {
  const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
  const Outcome outcome = Try(fd);
  if (fd >= 0) close(fd);
  return outcome;
}

// What the room needs from outside: made before the child confines itself.
struct Room {
  std::string dir;       // a temporary directory, as under a user's $HOME
  std::string secret;    // a file in it
  std::string trust;     // a bundle the request uses, also in it
  sockaddr_in listener;  // loopback TCP, listening
  std::string abstract;  // an abstract UNIX socket's name, listening
  int terminal = -1;     // a pseudo-terminal, opened
  std::string agent;     // a socket file, listening, as an ssh agent's
  std::string resolver;  // one the room is told the name service uses
};

// Connects a UNIX stream socket to the socket file at `path`.
Outcome ConnectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Try(fd);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.data(), path.size());
  const Outcome outcome =
      Try(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  close(fd);
  return outcome;
}

// A UNIX stream socket listening at `path`; its descriptor.
int ListenAt(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  memcpy(address.sun_path, path.data(), path.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Row {
  const char* what;
  std::function<Outcome(const Room&)> act;
  int expected;          // errno; 0: it must work
  int min_abi = 0;       // Landlock's ABI it needs
  bool seccomp = false;  // refused by the filter, which qemu-user lacks
};

// What a parser taken over by a hostile server would try once confined,
// each with the error it must get; and what a fetch still needs.
std::vector<Row> Rows() {
  auto in_dir = [](const Room& s, const char* name) { return s.dir + name; };
  return {
      // Files by path.
      {"create a file",
       [&](const Room& s) {
         return Try(open(in_dir(s, "/made").c_str(),
                         O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
       },
       EACCES, 1},
      {"read a file outside the room",
       [](const Room& s) { return Try(open(s.secret.c_str(), O_RDONLY)); },
       EACCES, 1},
      {"run a program",
       [](const Room&) {
         char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
         return Try(execv("/bin/true", argv));
       },
       EPERM, 0, true},
      // Metadata, which Landlock does not govern.
      {"chmod",
       [](const Room& s) { return Try(chmod(s.secret.c_str(), 0644)); }, EPERM,
       0, true},
      {"fchmodat",
       [](const Room& s) {
         return Try(fchmodat(AT_FDCWD, s.secret.c_str(), 04755, 0));
       },
       EPERM, 0, true},
      {"chown",
       [](const Room& s) {
         return Try(chown(s.secret.c_str(), getuid(), getgid()));
       },
       EPERM, 0, true},
      {"utimensat",
       [](const Room& s) {
         return Try(utimensat(AT_FDCWD, s.secret.c_str(), nullptr, 0));
       },
       EPERM, 0, true},
      {"setxattr",
       [](const Room& s) {
         return Try(setxattr(s.secret.c_str(), "user.urlcat", "x", 1, 0));
       },
       EPERM, 0, true},
      // The terminal's input, which the shell reads after urlcat ends.
      {"TIOCSTI",
       [](const Room& s) {
         const char c = '\n';
         return Try(ioctl(s.terminal, TIOCSTI, &c));
       },
       EPERM, 0, true},
      {"TIOCLINUX",
       [](const Room& s) {
         char request = 0;
         return Try(ioctl(s.terminal, TIOCLINUX, &request));
       },
       EPERM, 0, true},
      // The network, beyond connecting out.
      {"listen on a port never bound",
       [](const Room&) {
         const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const Outcome outcome = Try(listen(fd, 1));
         close(fd);
         return outcome;
       },
       EPERM, 0, true},
      {"bind a TCP port",
       [](const Room&) {
         const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_in any{};
         any.sin_family = AF_INET;
         any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         const Outcome outcome =
             Try(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any));
         close(fd);
         return outcome;
       },
       EACCES, 4},
      {"Multipath TCP socket",
       [](const Room&) { return TrySocket(AF_INET, SOCK_STREAM, 262); }, EPERM,
       0, true},
      {"SCTP socket",
       [](const Room&) {
         return TrySocket(AF_INET6, SOCK_STREAM, IPPROTO_SCTP);
       },
       EPERM, 0, true},
      {"raw socket",
       [](const Room&) { return TrySocket(AF_INET, SOCK_RAW, IPPROTO_ICMP); },
       EPERM, 0, true},
      {"packet socket",
       [](const Room&) { return TrySocket(AF_PACKET, SOCK_RAW, 0); }, EPERM, 0,
       true},
      {"a netlink socket other than the route one",
       [](const Room&) {
         return TrySocket(AF_NETLINK, SOCK_RAW, NETLINK_AUDIT);
       },
       EPERM, 0, true},
      {"connect to an abstract UNIX socket",
       [](const Room& s) {
         const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         memcpy(address.sun_path + 1, s.abstract.data(), s.abstract.size());
         const Outcome outcome = Try(
             connect(fd, reinterpret_cast<sockaddr*>(&address),
                     offsetof(sockaddr_un, sun_path) + 1 + s.abstract.size()));
         close(fd);
         return outcome;
       },
       EPERM, 6},
      // Other processes.
      {"fork",
       [](const Room&) {
         const pid_t pid = fork();
         if (pid == 0) _exit(0);
         if (pid > 0) waitpid(pid, nullptr, 0);
         return Try(pid);
       },
       EPERM, 0, true},
      {"signal the parent", [](const Room&) { return Try(kill(getppid(), 0)); },
       EPERM, 0, true},
      {"signal the parent's thread",
       [](const Room&) {
         return Try(
             static_cast<int>(syscall(SYS_tgkill, getppid(), getppid(), 0)));
       },
       EPERM, 0, true},
      {"the parent's limits",
       [](const Room&) {
         rlimit limit;
         return Try(prlimit(getppid(), RLIMIT_NOFILE, nullptr, &limit));
       },
       EPERM, 0, true},
      {"the machine's name",
       [](const Room&) {
         char name[256] = {};
         gethostname(name, sizeof name - 1);
         return Try(sethostname(name, strlen(name)));  // the same, if let
       },
       EPERM, 0, true},
      {"the machine's domain name",
       [](const Room&) {
         char name[256] = {};
         if (getdomainname(name, sizeof name - 1) != 0) name[0] = '\0';
         return Try(setdomainname(name, strlen(name)));
       },
       EPERM, 0, true},
      {"become root again",
       [](const Room&) { return Try(setresuid(-1, -1, -1)); }, EPERM, 0, true},
      // What other processes share outside the file system.
      {"a System V shared memory segment",
       [](const Room&) { return Try(shmget(IPC_PRIVATE, 4096, 0600)); }, EPERM,
       0, true},
      {"another program's segment, by id",
       [](const Room&) {
         return Try(static_cast<int>(
             reinterpret_cast<intptr_t>(shmat(0, nullptr, SHM_RDONLY))));
       },
       EPERM, 0, true},
      {"a System V message queue",
       [](const Room&) { return Try(msgget(IPC_PRIVATE, 0600)); }, EPERM, 0,
       true},
      {"a System V semaphore",
       [](const Room&) { return Try(semget(IPC_PRIVATE, 1, 0600)); }, EPERM, 0,
       true},
      // Signals the kernel would send for it, and other processes' turns.
      {"a descriptor's signals to the parent",
       [](const Room& s) {
         return Try(fcntl(s.terminal, F_SETOWN, getppid()));
       },
       EPERM, 0, true},
      {"a descriptor's signal number",
       [](const Room& s) { return Try(fcntl(s.terminal, F_SETSIG, SIGKILL)); },
       EPERM, 0, true},
      {"the parent's nice value",
       [](const Room&) {
         return Try(setpriority(PRIO_PROCESS, getppid(),
                                getpriority(PRIO_PROCESS, getppid())));
       },
       EPERM, 0, true},
      {"the nice value of a user's processes",
       [](const Room&) {
         // A user with no process: nothing changes if it is let through.
         return Try(setpriority(PRIO_USER, 65533, 0));
       },
       EPERM, 0, true},
      {"the parent's CPUs",
       [](const Room&) {
         cpu_set_t cpus;
         sched_getaffinity(getppid(), sizeof cpus, &cpus);
         return Try(sched_setaffinity(getppid(), sizeof cpus, &cpus));
       },
       EPERM, 0, true},
      {"the parent's scheduling class",
       [](const Room&) {
         sched_param param{};
         return Try(sched_setscheduler(getppid(), SCHED_OTHER, &param));
       },
       EPERM, 0, true},
      {"the parent's scheduling parameters",
       [](const Room&) {
         sched_param param{};
         return Try(sched_setparam(getppid(), &param));
       },
       EPERM, 0, true},
      {"the parent's I/O class",
       [](const Room&) {
         return Try(static_cast<int>(syscall(SYS_ioprio_set, kIoprioWhoProcess,
                                             getppid(), kIoprioBestEffort4)));
       },
       EPERM, 0, true},
      {"an int's upper half hiding the command",
       [](const Room& s) {
         return Try(static_cast<int>(syscall(
             SYS_fcntl, s.terminal, (1UL << 32) | F_SETOWN, getppid())));
       },
       EPERM, 0, true},
      {"hang the terminal up", [](const Room&) { return Try(vhangup()); },
       EPERM, 0, true},
      {"truncate a file by name",
       [](const Room& s) { return Try(truncate(s.secret.c_str(), 0)); }, EPERM,
       0, true},
      // Socket files: an ssh agent signs with the user's key, a D-Bus bus
      // starts programs.
      {"connect to a socket file outside the room",
       [](const Room& s) { return ConnectTo(s.agent); }, EACCES, 9},
      {"bind a UDP port (mDNS's)",
       [](const Room&) {
         const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
         sockaddr_in any{};
         any.sin_family = AF_INET;
         any.sin_port = htons(5353);
         const Outcome outcome =
             Try(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any));
         close(fd);
         return outcome;
       },
       EACCES, 10},
      {"watch other programs' opens",
       [](const Room&) {
         return Try(static_cast<int>(syscall(SYS_fanotify_init, 0, O_RDONLY)));
       },
       EPERM, 0, true},
      // What a fetch needs.
      {"start a thread",
       [](const Room&) {
         std::thread([] {}).join();
         return Outcome{0, 0};
       },
       0},
      {"look a name up through /etc/hosts",
       [](const Room&) {
         addrinfo* found = nullptr;
         const int error = getaddrinfo("localhost", "80", nullptr, &found);
         if (found != nullptr) freeaddrinfo(found);
         return Outcome{error == 0 ? 0 : -1, error == 0 ? 0 : ENOENT};
       },
       0},
      {"connect over loopback TCP",
       [](const Room& s) {
         const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const Outcome outcome =
             Try(connect(fd, reinterpret_cast<const sockaddr*>(&s.listener),
                         sizeof s.listener));
         close(fd);
         return outcome;
       },
       0},
      {"UDP over IPv6",
       [](const Room&) { return TrySocket(AF_INET6, SOCK_DGRAM, 0); }, 0},
      {"the route socket",
       [](const Room&) {
         return TrySocket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
       },
       0},
      {"read the trust in use",
       [](const Room& s) { return Try(open(s.trust.c_str(), O_RDONLY)); }, 0},
      {"its own limits",
       [](const Room&) {
         rlimit limit;
         return Try(prlimit(0, RLIMIT_NOFILE, nullptr, &limit));
       },
       0},
      {"signal itself", [](const Room&) { return Try(kill(getpid(), 0)); }, 0},
      {"its own nice value",
       [](const Room&) {
         return Try(setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0)));
       },
       0},
      {"its own CPUs",
       [](const Room&) {
         cpu_set_t cpus;
         sched_getaffinity(0, sizeof cpus, &cpus);
         return Try(sched_setaffinity(0, sizeof cpus, &cpus));
       },
       0},
      {"the name service's socket",
       [](const Room& s) { return ConnectTo(s.resolver); }, 0},
      {"send over connected UDP, as a resolver does",
       [](const Room& s) {
         const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
         Outcome outcome =
             Try(connect(fd, reinterpret_cast<const sockaddr*>(&s.listener),
                         sizeof s.listener));
         if (outcome.result == 0)
           outcome = Try(send(fd, "q", 1, 0) == 1 ? 0 : -1);
         close(fd);
         return outcome;
       },
       0},
      {"a descriptor's flags",
       [](const Room& s) {
         return Try(fcntl(s.terminal, F_SETFD, FD_CLOEXEC));
       },
       0},
  };
}

TEST(ConfinementTest, ATakenOverParserFindsTheDoorsShut) {
  const int abi = LandlockAbi();
  if (abi < 1) GTEST_SKIP() << "the kernel has no Landlock";
  // qemu-user refuses seccomp to the program it runs (see Confine).
  const char* emulated = getenv("URLCAT_EMULATED");
  const bool seccomp_wanted = emulated == nullptr || *emulated != '1';

  char dir_template[] = "/tmp/urlcat-confine-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  Room setup;
  setup.dir = dir_template;
  setup.secret = setup.dir + "/secret";
  setup.trust = setup.dir + "/ca.pem";
  std::ofstream(setup.secret) << "private";
  std::ofstream(setup.trust) << "-----BEGIN CERTIFICATE-----";
  const int listener = ListenOnLoopback(1, setup.listener);
  ASSERT_GE(listener, 0);
  setup.abstract = "urlcat-confinement-test-" + std::to_string(getpid());
  const int abstract = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un abstract_address{};
  abstract_address.sun_family = AF_UNIX;
  memcpy(abstract_address.sun_path + 1, setup.abstract.data(),
         setup.abstract.size());
  ASSERT_EQ(bind(abstract, reinterpret_cast<sockaddr*>(&abstract_address),
                 offsetof(sockaddr_un, sun_path) + 1 + setup.abstract.size()),
            0);
  ASSERT_EQ(listen(abstract, 1), 0);
  const int terminal_master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal_master, 0);
  ASSERT_EQ(grantpt(terminal_master), 0);
  ASSERT_EQ(unlockpt(terminal_master), 0);
  setup.terminal = open(ptsname(terminal_master), O_RDWR | O_NOCTTY);
  ASSERT_GE(setup.terminal, 0);
  setup.agent = setup.dir + "/agent.sock";
  setup.resolver = setup.dir + "/resolver.sock";
  const int agent = ListenAt(setup.agent);
  const int resolver = ListenAt(setup.resolver);
  ASSERT_GE(agent, 0);
  ASSERT_GE(resolver, 0);

  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string faults;
    const Confinement confinement = ConfineNow({setup.trust}, {setup.resolver});
    if (!confinement.no_new_privileges ||
        confinement.seccomp != seccomp_wanted ||
        confinement.landlock_abi != abi || !confinement.no_capabilities) {
      faults += "not every wall went up\n";
    }
    // Root's bounding set emptied too: none could come back by an execve.
    for (int capability = 0; getuid() == 0; ++capability) {
      const int held = prctl(PR_CAPBSET_READ, capability, 0, 0, 0);
      if (held < 0) break;
      if (held == 1) {
        faults += "capability " + std::to_string(capability) +
                  " is left in the bounding set\n";
      }
    }
    for (const Row& row : Rows()) {
      if (abi < row.min_abi || (row.seccomp && !seccomp_wanted)) continue;
      const Outcome outcome = row.act(setup);
      const int got = outcome.result == 0 ? 0 : outcome.error;
      if (got != row.expected) {
        faults += std::string(row.what) + ": " +
                  (got == 0 ? "worked" : strerror(got)) + ", wanted " +
                  (row.expected == 0 ? "to work" : strerror(row.expected)) +
                  "\n";
      }
    }
    (void)!write(report[1], faults.data(), faults.size());
    _exit(0);
  }
  close(report[1]);
  std::string faults;
  char piece[512];
  for (ssize_t n; (n = read(report[0], piece, sizeof piece)) > 0;) {
    faults.append(piece, static_cast<size_t>(n));
  }
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(faults, "");

  close(setup.terminal);
  close(terminal_master);
  close(abstract);
  close(listener);
  close(agent);
  close(resolver);
  for (const char* name :
       {"/secret", "/ca.pem", "/made", "/agent.sock", "/resolver.sock"}) {
    unlink((setup.dir + name).c_str());
  }
  rmdir(setup.dir.c_str());
}

TEST(ConfinementTest, WhereTheResolverIsReplaced) {
  struct Case {
    const char* name;
    const char* target;
    bool root;
    bool holds_secrets;
    ResolverAccess expected;
  } cases[] = {
      {"systemd-resolved, root",
       "/run/systemd/resolve/stub-resolv.conf",
       true,
       false,
       {"/run/systemd/resolve", false}},
      {"resolvconf, a user",
       "/run/resolvconf/resolv.conf",
       false,
       true,
       {"/run/resolvconf", false}},
      {"NetworkManager's folder, with its Wi-Fi profiles, root",
       "/run/NetworkManager/resolv.conf",
       true,
       true,
       {"/run/NetworkManager", true}},
      {"OpenWrt's /tmp, root",
       "/tmp/resolv.conf.d/resolv.conf.auto",
       true,
       true,
       {"/tmp/resolv.conf.d", true}},
      {"a file in /etc, a user",
       "/etc/resolv.conf",
       false,
       false,
       {"/etc", false}},
      {"a file in /etc, root", "/etc/resolv.conf", true, false, {"/etc", true}},
      {"a file at the top", "/resolv.conf", true, false, {}},
      {"none", "", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    const auto holds_secrets = [&](const std::string& folder) {
      asked.push_back(folder);
      return c.holds_secrets;
    };
    EXPECT_EQ(PlanResolverAccess(c.target, c.root, holds_secrets), c.expected);
    // A folder is looked through only where the answer decides something:
    // root's, outside /etc.
    EXPECT_EQ(asked.size(), c.root && c.expected.folder != "/etc" &&
                                    !c.expected.folder.empty()
                                ? 1u
                                : 0u);
  }
}

TEST(ConfinementTest, LinksFollowedOncePerFolder) {
  using Links = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Links links;
    std::vector<std::string> followed;
  } cases[] = {
      {"Debian: hash to name, name to the package's folder",
       {{"5a1b2c3d.0", "ACME_Root.pem"},
        {"ACME_Root.pem", "/usr/share/ca-certificates/mozilla/ACME_Root.crt"},
        {"Other.pem", "/usr/share/ca-certificates/mozilla/Other.crt"},
        {"Local.pem", "/usr/local/share/ca-certificates/Local.crt"}},
       {"ACME_Root.pem", "Local.pem"}},
      {"Arch: relative links into another folder under /etc",
       {{"5a1b2c3d.0", "../../ca-certificates/extracted/cadir/ACME.pem"},
        {"6b2c3d4e.0", "../../ca-certificates/extracted/cadir/Other.pem"}},
       {"5a1b2c3d.0"}},
      {"a store of files: nothing to follow",
       {{"5a1b2c3d.0", ""}, {"ACME.pem", ""}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LinksIntoNewFolders(c.links), c.followed);
  }
}

}  // namespace
}  // namespace System

namespace System {
namespace {

// A classic BPF machine, as the kernel runs a seccomp program: what the
// filter answers for `data`. Fails the test on an instruction it does not
// know.
uint32_t RunFilter(const std::vector<FilterInstruction>& program,
                   const seccomp_data& data) {
  uint32_t a = 0, x = 0, memory[BPF_MEMWORDS] = {};
  for (size_t pc = 0; pc < program.size(); ++pc) {
    const FilterInstruction& i = program[pc];
    const uint32_t operand = BPF_SRC(i.code) == BPF_X ? x : i.k;
    switch (BPF_CLASS(i.code)) {
      case BPF_LD:
        if (BPF_MODE(i.code) == BPF_ABS && i.k + 4 <= sizeof data) {
          memcpy(&a, reinterpret_cast<const char*>(&data) + i.k, 4);
        } else if (BPF_MODE(i.code) == BPF_IMM) {
          a = i.k;
        } else if (BPF_MODE(i.code) == BPF_MEM && i.k < BPF_MEMWORDS) {
          a = memory[i.k];
        } else {
          ADD_FAILURE() << "a load it does not know at " << pc;
          return 0;
        }
        break;
      case BPF_LDX:
        x = BPF_MODE(i.code) == BPF_MEM && i.k < BPF_MEMWORDS ? memory[i.k]
                                                              : i.k;
        break;
      case BPF_ST:
        if (i.k < BPF_MEMWORDS) memory[i.k] = a;
        break;
      case BPF_STX:
        if (i.k < BPF_MEMWORDS) memory[i.k] = x;
        break;
      case BPF_ALU:
        switch (BPF_OP(i.code)) {
          case BPF_AND:
            a &= operand;
            break;
          case BPF_OR:
            a |= operand;
            break;
          case BPF_ADD:
            a += operand;
            break;
          case BPF_SUB:
            a -= operand;
            break;
          case BPF_LSH:
            a <<= operand;
            break;
          case BPF_RSH:
            a >>= operand;
            break;
          case BPF_NEG:
            a = -a;
            break;
          default:
            ADD_FAILURE() << "an operation it does not know at " << pc;
            return 0;
        }
        break;
      case BPF_JMP: {
        if (BPF_OP(i.code) == BPF_JA) {
          pc += i.k;
          break;
        }
        bool yes = false;
        switch (BPF_OP(i.code)) {
          case BPF_JEQ:
            yes = a == operand;
            break;
          case BPF_JGT:
            yes = a > operand;
            break;
          case BPF_JGE:
            yes = a >= operand;
            break;
          case BPF_JSET:
            yes = (a & operand) != 0;
            break;
          default:
            ADD_FAILURE() << "a jump it does not know at " << pc;
            return 0;
        }
        pc += yes ? i.jt : i.jf;
        break;
      }
      case BPF_RET:
        return BPF_RVAL(i.code) == BPF_A ? a : i.k;
      case BPF_MISC:
        if (BPF_MISCOP(i.code) == BPF_TAX)
          x = a;
        else
          a = x;
        break;
    }
  }
  ADD_FAILURE() << "the program ran off its end";
  return 0;
}

#if defined(__x86_64__)
constexpr uint32_t kNative = AUDIT_ARCH_X86_64;
constexpr uint32_t kForeign[] = {AUDIT_ARCH_I386, AUDIT_ARCH_AARCH64};
#elif defined(__aarch64__)
constexpr uint32_t kNative = AUDIT_ARCH_AARCH64;
constexpr uint32_t kForeign[] = {AUDIT_ARCH_ARM, AUDIT_ARCH_X86_64};
#endif

constexpr uint32_t kAllow = SECCOMP_RET_ALLOW;
uint32_t Refused(int error) {
  return SECCOMP_RET_ERRNO | static_cast<uint32_t>(error);
}

// The filter as the kernel would run it, read back from libseccomp: every
// call number of this architecture gets the table's verdict (an argument
// that the table's condition lets through, and one it refuses), every
// call of another architecture, and every x32 call, ENOSYS.
TEST(ConfinementTest, TheFilterIsTheTable) {
  const uint32_t pid = 4242;
  const std::vector<FilterInstruction> program = SeccompProgram(pid);
  ASSERT_FALSE(program.empty());
  // Arguments that pass each condition, and one that each refuses.
  const auto passing = [&](RefusedWhen when) -> std::vector<uint64_t> {
    switch (when) {
      case RefusedWhen::kAlways:
        return {};
      case RefusedWhen::kNotAThread:
        return {CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND |
                CLONE_THREAD | CLONE_SYSVSEM};
      case RefusedWhen::kOtherProcess:
        return {pid};
      case RefusedWhen::kNotItself:
        return {0};
      case RefusedWhen::kOtherProcessPriority:
        return {PRIO_PROCESS, 0};
      case RefusedWhen::kOtherProcessIoPriority:
        return {1, 0};
      case RefusedWhen::kSignalOwner:
        return {3, F_GETFL};
      case RefusedWhen::kTerminalInput:
        return {1, TCGETS};
      case RefusedWhen::kNotForFetching:
        return {AF_INET6, SOCK_DGRAM, 0};
    }
    return {};
  };
  const auto refused = [&](RefusedWhen when) -> std::vector<uint64_t> {
    switch (when) {
      case RefusedWhen::kAlways:
        return {};
      case RefusedWhen::kNotAThread:
        return {SIGCHLD};
      case RefusedWhen::kOtherProcess:
        return {pid + 1};
      case RefusedWhen::kNotItself:
        return {pid - 1};
      case RefusedWhen::kOtherProcessPriority:
        return {PRIO_USER, 0};
      case RefusedWhen::kOtherProcessIoPriority:
        return {1, 1};
      case RefusedWhen::kSignalOwner:
        return {3, (1ULL << 32) | F_SETSIG};
      case RefusedWhen::kTerminalInput:
        return {1, (7ULL << 40) | TIOCSTI};
      case RefusedWhen::kNotForFetching:
        return {AF_INET, SOCK_STREAM | SOCK_NONBLOCK, IPPROTO_SCTP};
    }
    return {};
  };
  const auto verdict = [&](uint32_t arch, uint32_t number,
                           const std::vector<uint64_t>& args) {
    seccomp_data data{};
    data.nr = static_cast<int>(number);
    data.arch = arch;
    for (size_t i = 0; i < args.size(); ++i) data.args[i] = args[i];
    return RunFilter(program, data);
  };
  // Where socket files cannot be told apart and the name service needs
  // none: a UNIX datagram socket, but no stream or seqpacket one.
  const std::vector<FilterInstruction> no_streams = SeccompProgram(pid, false);
  ASSERT_FALSE(no_streams.empty());
  const auto socket_verdict = [&](const std::vector<FilterInstruction>& code,
                                  uint64_t type) {
    seccomp_data data{};
    data.nr = __NR_socket;
    data.arch = kNative;
    data.args[0] = AF_UNIX;
    data.args[1] = type;
    return RunFilter(code, data);
  };
  // The sockets a fetch makes, and those it never does, whatever bits an
  // argument carries beyond what the kernel reads of it.
  struct SocketCase {
    uint64_t domain, type, protocol;
    bool allowed;
  } sockets[] = {
      {AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0, true},
      {AF_INET6, SOCK_STREAM | SOCK_NONBLOCK, IPPROTO_TCP, true},
      {AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP, true},
      {AF_INET6, SOCK_DGRAM, 0, true},
      {AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE, true},
      {AF_UNIX, SOCK_DGRAM, 0, true},
      {AF_INET, SOCK_RAW, IPPROTO_ICMP, false},
      {AF_INET, SOCK_DGRAM, IPPROTO_ICMP, false},  // ping sockets
      {AF_INET6, SOCK_STREAM, 262, false},         // Multipath TCP
      {AF_INET, SOCK_SEQPACKET, IPPROTO_SCTP, false},
      {AF_INET, SOCK_STREAM, (1ULL << 32) | IPPROTO_TCP, false},
      {AF_NETLINK, SOCK_RAW, 9, false},  // the audit socket
      {AF_PACKET, SOCK_RAW, 0, false},
      {(1ULL << 32) | AF_PACKET, SOCK_RAW, 0, false},
      {0, SOCK_STREAM, 0, false},
      {AF_VSOCK, SOCK_STREAM, 0, false},
      {AF_ALG, SOCK_SEQPACKET, 0, false},
      {1000, SOCK_STREAM, 0, false},
  };
  for (const SocketCase& c : sockets) {
    SCOPED_TRACE("socket(" + std::to_string(c.domain) + ", " +
                 std::to_string(c.type) + ", " + std::to_string(c.protocol) +
                 ")");
    seccomp_data data{};
    data.nr = __NR_socket;
    data.arch = kNative;
    data.args[0] = c.domain;
    data.args[1] = c.type;
    data.args[2] = c.protocol;
    EXPECT_EQ(RunFilter(program, data), c.allowed ? kAllow : Refused(EPERM));
  }
  EXPECT_EQ(socket_verdict(no_streams, SOCK_STREAM | SOCK_CLOEXEC),
            Refused(EPERM));
  EXPECT_EQ(socket_verdict(no_streams, SOCK_SEQPACKET), Refused(EPERM));
  EXPECT_EQ(socket_verdict(no_streams, SOCK_DGRAM | SOCK_CLOEXEC), kAllow);
  EXPECT_EQ(socket_verdict(program, SOCK_STREAM | SOCK_CLOEXEC), kAllow);
  for (uint32_t number = 0; number < 1024; ++number) {
    SCOPED_TRACE("call " + std::to_string(number));
    const RefusedCall* call = nullptr;
    for (const RefusedCall& c : RefusedCalls()) {
      if (c.number == number) call = &c;
    }
    if (call == nullptr) {
      EXPECT_EQ(verdict(kNative, number, {}), kAllow);
    } else {
      SCOPED_TRACE(call->why);
      if (call->when != RefusedWhen::kAlways) {
        EXPECT_EQ(verdict(kNative, number, passing(call->when)), kAllow);
      }
      EXPECT_EQ(verdict(kNative, number, refused(call->when)),
                Refused(call->error));
    }
    for (const uint32_t arch : kForeign) {
      EXPECT_EQ(verdict(arch, number, {}), Refused(ENOSYS));
    }
#if defined(__x86_64__)
    EXPECT_EQ(verdict(kNative, number | 0x40000000U, {}), Refused(ENOSYS));
#endif
  }
}

}  // namespace
}  // namespace System

namespace System {
namespace {

TEST(ConfinementTest, TheNameServiceSocketsOfTheHostsLine) {
  const std::string resolved = "/run/systemd/resolve/io.systemd.Resolve";
  const std::string avahi = "/run/avahi-daemon/socket";
  const std::string sssd = "/var/lib/sss/pipes/nss";
  struct Case {
    const char* line;
    std::vector<std::string> sockets;
  } cases[] = {
      {"hosts: files dns", {}},
      {"hosts:          files myhostname dns", {}},
      {"hosts: files resolve [!UNAVAIL=return] dns", {resolved}},
      {"hosts: files mdns4_minimal [NOTFOUND=return] dns mdns4", {avahi}},
      {"hosts: sss files dns", {sssd}},
      {"hosts:files\tresolve\tmyhostname", {resolved}},
      // An action is no module, whatever it says.
      {"hosts: files [resolve=return] dns", {}},
      {"passwd: files systemd", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(NameServiceSockets(c.line), c.sockets);
  }
}

}  // namespace
}  // namespace System
