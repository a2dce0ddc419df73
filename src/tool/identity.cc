#include "tool/identity.h"

#include "platform/address/url.h"

namespace urlcat {

std::string UserAgent() { return "urlcat/" URLCAT_VERSION; }

std::string Usage() {
  return "usage: urlcat ADDRESS (an " + System::Net::SchemeList("or") +
         " URL, or an absolute path); see " URLCAT_MANUAL ".";
}

}  // namespace urlcat
