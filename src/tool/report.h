// urlcat's report of a failure that nobody handled: one line for standard
// error, in urlcat's words.
#ifndef URLCAT_TOOL_REPORT_H_
#define URLCAT_TOOL_REPORT_H_

#include <string>
#include <vector>

#include "platform/base/exceptions.h"

namespace urlcat {

/// The lines of the report: "urlcat: unhandled KIND: MESSAGE", the
/// message's control characters escaped, and what urlcat adds to some
/// kinds: how it is used, after an option typed where the address goes
/// (`args`: "--version", "-V", "/?"), and then a second line, its
/// Identity(); which schemes it reads, after one it does not; that nothing
/// was written, after memory ran out.
std::vector<std::string> UnhandledReport(const System::Exception& failure,
                                         const std::vector<std::string>& args);

/// The same for a failure that is none of the platform's kinds.
std::string UnhandledReport(const std::string& kind,
                            const std::string& message);

}  // namespace urlcat

#endif  // URLCAT_TOOL_REPORT_H_
