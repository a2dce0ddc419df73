#include "tool/identity.h"

#include <vector>

#include "platform/address/url.h"
#include "platform/request/web_request.h"

namespace urlcat {

std::string UserAgent() { return "urlcat/" URLCAT_VERSION; }

std::string Usage() {
  return "usage: urlcat ADDRESS (an " + System::Net::SchemeList("or") +
         " URL, or an absolute path); see " URLCAT_MANUAL ".";
}

std::string Identity() {
  const std::vector<System::Net::Component> components =
      System::Net::WebRequest::Components();
  std::string line = "urlcat " URLCAT_VERSION ", with ";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) line += i + 1 == components.size() ? " and " : ", ";
    line += components[i].name;
    if (!components[i].version.empty()) line += " " + components[i].version;
  }
  return line + ".";
}

}  // namespace urlcat
