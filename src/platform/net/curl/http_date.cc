// HTTP dates read by libcurl's parser, which knows the three forms.
#include <curl/curl.h>

#include "platform/net/response_head.h"

namespace System::Net {

int64_t ParseHttpDate(const std::string& date) {
  return static_cast<int64_t>(curl_getdate(date.c_str(), nullptr));
}

}  // namespace System::Net
