// The entry point: the arguments as the system hands them over (on
// Windows, from the UTF-16 command line). The statuses -1 and -2 stay as
// they are: Linux shows them as 255 and 254, cmd's %ERRORLEVEL% and
// PowerShell's $LASTEXITCODE signed.
#include "platform/base/arguments.h"
#include "start.h"

int main(int argc, char** argv) {
  return Start([&] { return System::CommandLineArguments(argc, argv); });
}
