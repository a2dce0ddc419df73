// Process start-up, whatever the system: hands the arguments to the
// program and makes its status the exit status. It is also where a failure
// that nobody handled ends the run: urlcat's one line on standard error
// naming the failure's kind, and exit status 1, never a core dump and
// never anything on standard output.
#include "start.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/confinement/confinement.h"
#include "platform/io/console.h"
#include "tool/program.h"
#include "tool/report.h"

namespace {

constexpr int kUnhandledStatus = 1;

void Report(const std::string& line) {
  try {
    System::IO::Console::Error.WriteLine(line);
  } catch (...) {
    // Standard error is gone too; the exit status still tells.
  }
}

}  // namespace

int Start(const std::function<std::vector<std::string>()>& read_args) {
  std::vector<std::string> args;
  try {
    // Before anything opens a descriptor.
    System::IO::Console::OpenStandardStreams();
    // A request confines the process before it reads a server's bytes.
    System::EnableConfinement();
    args = read_args();
    return urlcat::main(args);
  } catch (const System::Exception& failure) {
    for (const std::string& line : urlcat::UnhandledReport(failure, args)) {
      Report(line);
    }
  } catch (const std::bad_alloc&) {
    Report(urlcat::UnhandledReport("System.OutOfMemoryException",
                                   "Not enough memory to hold the body."));
  } catch (const std::exception& failure) {
    Report(urlcat::UnhandledReport("exception", failure.what()));
  } catch (...) {
    Report(urlcat::UnhandledReport("exception", "unknown failure"));
  }
  return kUnhandledStatus;
}
