#ifndef URLCAT_PLATFORM_NET_CURL_WEB_REQUEST_H_
#define URLCAT_PLATFORM_NET_CURL_WEB_REQUEST_H_

#include <string>

#include "platform/net/web_request.h"

namespace System::Net {

/// An http, https or ftp request, carried by libcurl.
///
/// HTTP: a GET with User-Agent urlcat/<version>, Accept */* and every
/// content coding libcurl decodes; HTTP/2 where TLS offers it. Redirects
/// (301, 302, 303, 307, 308) are followed up to 20 times, only to http or
/// https, never from https to http; credentials go only to the origin they
/// were given for. A final status of 400 or above is a WebException.
/// TLS peers are verified against the system's store, or the one that
/// SSL_CERT_FILE / SSL_CERT_DIR name. FTP: passive, binary, anonymous unless
/// the address carries credentials.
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
