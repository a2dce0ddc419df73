#include "app/identity.h"

namespace urlcat {

System::ProgramIdentity Identity() {
  return {"urlcat", URLCAT_VERSION,
          "usage: urlcat ADDRESS (an http, https, ftp or file URL, or an "
          "absolute path); see man urlcat."};
}

}  // namespace urlcat
