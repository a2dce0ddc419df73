#include "platform/confinement.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "loopback.h"

namespace System {
namespace {

// Thirteen rights, bits 0 to 12, so the first right a later ABI adds is bit 13.
constexpr uint64_t kAbi1Fs = 0x1FFF;  // execute .. make_sym

TEST(ConfinementTest, RightsAskedAtEachAbi) {
  struct Case {
    int abi;
    uint64_t handled_fs;
    uint64_t handled_net;
  } cases[] = {
      {0, 0, 0},
      {1, kAbi1Fs, 0},
      {2, kAbi1Fs | 1 << 13, 0},                      // refer
      {3, kAbi1Fs | 1 << 13 | 1 << 14, 0},            // truncate
      {4, kAbi1Fs | 1 << 13 | 1 << 14, 1},            // bind_tcp
      {5, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15, 1},  // ioctl_dev
      {6, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15, 1},
      {7, kAbi1Fs | 1 << 13 | 1 << 14 | 1 << 15, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.abi);
    const LandlockRights rights = RightsForAbi(c.abi);
    EXPECT_EQ(rights.handled_fs, c.handled_fs);
    EXPECT_EQ(rights.handled_net, c.handled_net);
    if (c.abi == 0) continue;
    // What a rule grants is among what the ABI handles: a right it does
    // not know would make the kernel refuse the whole ruleset.
    for (const uint64_t granted :
         {rights.read_file, rights.read_dir, rights.execute}) {
      EXPECT_EQ(granted & ~rights.handled_fs, 0u);
    }
    // Nothing that writes or makes anything is ever granted.
    EXPECT_EQ(rights.read_dir | rights.execute, 0b1101u);
  }
}

// Asks for the version instead of making a ruleset, which is why the attributes are null and their
// size 0. A kernel without Landlock gives -1, so callers test for less than 1.
int LandlockAbi() { return static_cast<int>(syscall(444, nullptr, 0, 1U)); }

// What the confined child could do, one bit each where it went wrong.
enum Fault {
  kCreated = 1 << 0,    // made a file in a temporary directory
  kReadHome = 1 << 1,   // read a file outside the allowed places
  kRan = 1 << 2,        // ran a program
  kNoHosts = 1 << 3,    // could not read /etc/hosts
  kNoConnect = 1 << 4,  // could not connect to loopback
  kBound = 1 << 5,      // bound a TCP port (where the ABI handles it)
  kNotConfined = 1 << 6,
};

TEST(ConfinementTest, AChildConfinedCanFetchAndNothingElse) {
  const int abi = LandlockAbi();
  if (abi < 1) GTEST_SKIP() << "the kernel has no Landlock";
  // qemu-user refuses seccomp to the program it runs (see Confine).
  const char* emulated = getenv("URLCAT_EMULATED");
  const bool seccomp_wanted = emulated == nullptr || *emulated != '1';

  char dir_template[] = "/tmp/urlcat-confine-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string secret = dir + "/secret";  // as under a user's $HOME
  std::ofstream(secret) << "private";

  sockaddr_in address;
  const int listener = ListenOnLoopback(1, address);
  ASSERT_GE(listener, 0);
  const socklen_t length = sizeof address;

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int faults = 0;
    const Confinement confinement = ConfineNow({});
    if (!confinement.no_new_privileges ||
        confinement.seccomp != seccomp_wanted ||
        confinement.landlock_abi != abi) {
      faults |= kNotConfined;
    }
    const std::string made = dir + "/made";
    if (open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600) >= 0) {
      faults |= kCreated;
    }
    if (open(secret.c_str(), O_RDONLY | O_CLOEXEC) >= 0) faults |= kReadHome;
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    execv("/bin/true", argv);
    if (seccomp_wanted && errno != EPERM) faults |= kRan;
    if (access("/etc/hosts", F_OK) == 0 &&
        open("/etc/hosts", O_RDONLY | O_CLOEXEC) < 0) {
      faults |= kNoHosts;
    }
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      faults |= kNoConnect;
    }
    if (abi >= 4) {
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in any{};
      any.sin_family = AF_INET;
      any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(server, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0) {
        faults |= kBound;
      }
    }
    _exit(faults);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int faults = WEXITSTATUS(status);
  EXPECT_EQ(faults & kNotConfined, 0) << "not every wall went up";
  EXPECT_EQ(faults & kCreated, 0) << "made a file";
  EXPECT_EQ(faults & kReadHome, 0) << "read a file outside the room";
  EXPECT_EQ(faults & kRan, 0) << "ran a program";
  EXPECT_EQ(faults & kNoHosts, 0) << "could not read /etc/hosts";
  EXPECT_EQ(faults & kNoConnect, 0) << "could not connect to loopback";
  EXPECT_EQ(faults & kBound, 0) << "bound a TCP port";

  close(listener);
  unlink(secret.c_str());
  unlink((dir + "/made").c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace System
