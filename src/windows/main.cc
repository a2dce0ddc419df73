// The entry point on Windows: the arguments from the UTF-16 command line,
// split as Windows' C runtime splits it, each turned into UTF-8. The
// statuses -1 and -2 stay as they are: cmd's %ERRORLEVEL% and PowerShell's
// $LASTEXITCODE show them signed.
#include <windows.h>

#include <new>

#include "start.h"

namespace {

std::string Utf8(const wchar_t* text) {
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) throw std::bad_alloc();
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr,
                      nullptr);
  narrow.pop_back();  // the terminating null
  return narrow;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return Start([&] {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    return args;
  });
}
