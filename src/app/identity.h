#ifndef URLCAT_APP_IDENTITY_H_
#define URLCAT_APP_IDENTITY_H_

#include "platform/program_identity.h"

namespace urlcat {

/// How urlcat names itself to the platform: "urlcat" and its version (for
/// the User-Agent).
System::ProgramIdentity Identity();

/// How urlcat is used, in one line: the hint start-up adds when an option
/// was typed where the address goes.
inline constexpr const char* kUsage =
    "usage: urlcat ADDRESS (an http, https, ftp or file URL, or an absolute "
    "path); see man urlcat.";

}  // namespace urlcat

#endif  // URLCAT_APP_IDENTITY_H_
