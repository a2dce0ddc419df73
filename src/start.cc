// Process start-up, whatever the system: hands the arguments to the
// program and makes its status the exit status. It is also where a failure
// that nobody handled ends the run: one line on standard error naming the
// failure's kind, and exit status 1, never a core dump and never anything
// on standard output.
#include "start.h"

#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/address/local_path.h"
#include "platform/base/exceptions.h"
#include "platform/confinement/confinement.h"
#include "platform/io/console.h"
#include "platform/text/escape.h"
#include "tool/identity.h"
#include "tool/program.h"

namespace {

constexpr int kUnhandledStatus = 1;

void ReportUnhandled(const std::string& kind, const std::string& message) {
  try {
    System::IO::Console::Error.WriteLine("urlcat: unhandled " + kind + ": " +
                                         System::Text::EscapeControls(message));
  } catch (...) {
    // Standard error is gone too; the exit status still tells.
  }
}

// Memory runs out, or a body is refused for its size, only before the one
// write to standard output, which comes after the whole text is held: the
// report says that the reader got nothing.
std::string NothingWritten(std::string message) {
  if (!message.empty() && message.back() == '.') message.pop_back();
  return message + "; nothing was written.";
}

// An option typed where the address goes (the factory rejects it as no
// address): the report says how urlcat is used.
std::string WithUsage(std::string message,
                      const std::vector<std::string>& args) {
  if (args.size() != 1 || !System::Net::IsOption(args[0])) return message;
  if (!message.empty() && message.back() == '.') message.pop_back();
  return message + "; " + urlcat::Usage();
}

}  // namespace

int Start(const std::function<std::vector<std::string>()>& read_args) {
  std::vector<std::string> args;
  try {
    // Before anything opens a descriptor.
    System::IO::Console::OpenStandardStreams();
    System::SetProgram(urlcat::Identity());
    // A request confines the process before it reads a server's bytes.
    System::EnableConfinement();
    args = read_args();
    return urlcat::main(args);
  } catch (const System::UriFormatException& failure) {
    ReportUnhandled(failure.TypeName(), WithUsage(failure.Message(), args));
  } catch (const System::OutOfMemoryException& failure) {
    ReportUnhandled(failure.TypeName(), NothingWritten(failure.Message()));
  } catch (const System::Exception& failure) {
    ReportUnhandled(failure.TypeName(), failure.Message());
  } catch (const std::bad_alloc&) {
    ReportUnhandled("System.OutOfMemoryException",
                    "Not enough memory to hold the body.");
  } catch (const std::exception& failure) {
    ReportUnhandled("exception", failure.what());
  } catch (...) {
    ReportUnhandled("exception", "unknown failure");
  }
  return kUnhandledStatus;
}
