// Owners for libcurl's handles and strings: each is released exactly once,
// in a destructor.
#ifndef URLCAT_PLATFORM_CURL_HANDLES_H_
#define URLCAT_PLATFORM_CURL_HANDLES_H_

#include <curl/curl.h>

#include <memory>
#include <string>

namespace System::Net {

struct EasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct MultiDeleter {
  void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* list) const noexcept {
    curl_slist_free_all(list);
  }
};
using SlistHandle = std::unique_ptr<curl_slist, SlistDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

/// One part of a parsed URL, or empty when it has none (or it cannot be
/// decoded, where `flags` asks for decoding).
inline bool GetUrlPart(CURLU* url, CURLUPart part, unsigned flags,
                       std::string& out) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) {
    out.clear();
    return false;
  }
  out = value;
  curl_free(value);
  return true;
}

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_CURL_HANDLES_H_
