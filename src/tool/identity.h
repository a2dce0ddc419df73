// How urlcat names itself: to servers, and to the user who typed it wrong.
#ifndef URLCAT_TOOL_IDENTITY_H_
#define URLCAT_TOOL_IDENTITY_H_

#include <string>

namespace urlcat {

/// The User-Agent urlcat's requests send: "urlcat/VERSION".
std::string UserAgent();

/// How urlcat is used, in one line: the hint its report adds when an
/// option was typed where the address goes.
std::string Usage();

}  // namespace urlcat

#endif  // URLCAT_TOOL_IDENTITY_H_
