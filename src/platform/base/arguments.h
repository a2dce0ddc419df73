// The command line, as the system hands it to a program.
#ifndef URLCAT_PLATFORM_BASE_ARGUMENTS_H_
#define URLCAT_PLATFORM_BASE_ARGUMENTS_H_

#include <string>
#include <vector>

namespace System {

/// The program's arguments, its own name not among them, in UTF-8: on
/// Linux `argv` as the kernel hands it over; on Windows the UTF-16 command
/// line, split as Windows' C runtime splits it for wmain (`argc` and
/// `argv`, its narrow copy in the system's code page, are passed over).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace System

#endif  // URLCAT_PLATFORM_BASE_ARGUMENTS_H_
