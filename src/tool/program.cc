#include "tool/program.h"

#include "platform/io/console.h"
#include "tool/exit_status.h"
#include "tool/fetch_and_print.h"

namespace urlcat {

int main(const std::vector<std::string>& args) {
  int status = kWritten;
  if (args.size() != 1) {
    System::IO::Console::Error.WriteLine("Hello World");
    status = kWrongUsage;
    return status;
  }
  status = FetchAndPrint(args[0]);
  return status;
}

}  // namespace urlcat
