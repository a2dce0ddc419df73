#ifndef URLCAT_TOOL_PROGRAM_H_
#define URLCAT_TOOL_PROGRAM_H_

#include <string>
#include <vector>

namespace urlcat {

/// The program's entry. `args` are the command-line arguments without the
/// program's name. With exactly one, fetches and prints that address and
/// returns FetchAndPrint's status (0, or -2 for a failed request);
/// otherwise writes "Hello World" and a line end to standard error and
/// returns -1. Failures that FetchAndPrint throws pass through.
int main(const std::vector<std::string>& args);

}  // namespace urlcat

#endif  // URLCAT_TOOL_PROGRAM_H_
