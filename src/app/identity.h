#ifndef URLCAT_APP_IDENTITY_H_
#define URLCAT_APP_IDENTITY_H_

#include "platform/program_identity.h"

namespace urlcat {

/// How urlcat names itself to the platform: "urlcat", its version (for the
/// User-Agent), and the usage line that an option typed as the address
/// is answered with.
System::ProgramIdentity Identity();

}  // namespace urlcat

#endif  // URLCAT_APP_IDENTITY_H_
