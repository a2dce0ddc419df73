#ifndef URLCAT_TOOL_IDENTITY_H_
#define URLCAT_TOOL_IDENTITY_H_

#include <string>

#include "platform/base/program_identity.h"

namespace urlcat {

/// How urlcat names itself to the platform: "urlcat" and its version (for
/// the User-Agent).
System::ProgramIdentity Identity();

/// How urlcat is used, in one line: the hint start-up adds when an option
/// was typed where the address goes.
std::string Usage();

}  // namespace urlcat

#endif  // URLCAT_TOOL_IDENTITY_H_
