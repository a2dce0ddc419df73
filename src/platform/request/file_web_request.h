#ifndef URLCAT_PLATFORM_REQUEST_FILE_WEB_REQUEST_H_
#define URLCAT_PLATFORM_REQUEST_FILE_WEB_REQUEST_H_

#include <string>

#include "platform/request/web_request.h"

namespace System::Net {

/// A request for a local file, read with the system's plain calls. Anything
/// that can be read to its end will do: a regular file, a fifo, a device.
class FileWebRequest final : public WebRequest {
 public:
  /// `path` is the file's path, already percent-decoded.
  explicit FileWebRequest(std::string path) : path_(std::move(path)) {}

  /// Throws WebException naming the path when it is missing, a directory
  /// or unreadable, or when reading fails.
  std::unique_ptr<WebResponse> GetResponse() override;

 private:
  std::string path_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_REQUEST_FILE_WEB_REQUEST_H_
