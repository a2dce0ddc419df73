// The arguments from the UTF-16 command line: the C runtime's own split of
// it (msvcrt's __wgetmainargs, what its start-up hands a wmain), each
// argument turned into UTF-8.
#include "platform/base/arguments.h"

#include <windows.h>

#include "platform/sys/windows/wide.h"

namespace {

struct StartupInfo {
  int new_mode;
};

}  // namespace

extern "C" __declspec(dllimport) int __cdecl __wgetmainargs(
    int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
    StartupInfo* info);

namespace System {

std::vector<std::string> CommandLineArguments(int, char**) {
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** environment = nullptr;
  StartupInfo info{0};
  std::vector<std::string> args;
  // No wildcard expansion: "*" reaches the program as it was typed, as it
  // does under wmain without CRT_glob.
  if (__wgetmainargs(&argc, &argv, &environment, 0, &info) < 0) return args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  return args;
}

}  // namespace System
