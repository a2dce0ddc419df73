#ifndef URLCAT_PLATFORM_REQUEST_CURL_WEB_REQUEST_H_
#define URLCAT_PLATFORM_REQUEST_CURL_WEB_REQUEST_H_

#include "platform/address/url.h"
#include "platform/request/web_request.h"

namespace System::Net {

/// An http, https or ftp request, carried by libcurl (platform/curl/): a GET
/// for HTTP, passive and binary for FTP. What it follows, refuses and
/// reports is the reference in the manual page (docs/); the fetch is
/// fetch_session's, the policies live in redirect_rule, proxy, trust and
/// resume, the words in failure/message.
class CurlWebRequest final : public WebRequest {
 public:
  /// `target` is the parsed address.
  explicit CurlWebRequest(Target target) : target_(std::move(target)) {}

  std::unique_ptr<WebResponse> GetResponse() override;

 private:
  Target target_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_REQUEST_CURL_WEB_REQUEST_H_
