#ifndef URLCAT_PLATFORM_NET_CURL_WEB_REQUEST_H_
#define URLCAT_PLATFORM_NET_CURL_WEB_REQUEST_H_

#include <string>

#include "platform/net/web_request.h"

namespace System::Net {

/// An http, https or ftp request, carried by libcurl: a GET for HTTP,
/// passive and binary for FTP. What it follows, refuses and reports is
/// the reference in the manual page (docs/); the policies live in
/// redirect_rule, proxy and trust, the words in failure_message.
class CurlWebRequest final : public WebRequest {
 public:
  /// `url` is a well-formed absolute http, https or ftp URL.
  explicit CurlWebRequest(std::string url) : url_(std::move(url)) {}

  std::unique_ptr<WebResponse> GetResponse() override;

 private:
  std::string url_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_CURL_WEB_REQUEST_H_
