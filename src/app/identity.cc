#include "app/identity.h"

namespace urlcat {

System::ProgramIdentity Identity() { return {"urlcat", URLCAT_VERSION}; }

}  // namespace urlcat
