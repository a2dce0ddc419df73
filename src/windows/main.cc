// The entry point on Windows: the arguments from the UTF-16 command line,
// split as Windows' C runtime splits it, each turned into UTF-8. The
// statuses -1 and -2 stay as they are: cmd's %ERRORLEVEL% and PowerShell's
// $LASTEXITCODE show them signed.
#include "platform/sys/windows/wide.h"
#include "start.h"

int wmain(int argc, wchar_t** argv) {
  return Start([&] {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(System::Narrow(argv[i]));
    return args;
  });
}
