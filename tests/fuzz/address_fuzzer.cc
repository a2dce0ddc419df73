// libFuzzer target for the reading of an address: whatever the input,
// what urlcat hands libcurl must read the same to libcurl's own URL parser
// (curl_url, with the flags CURLOPT_URL parses with): the same scheme,
// host, port, path and query, and no credentials (they go apart). A file
// address must come out as an absolute path with no dot segment and no
// NUL. A redirect resolved against the input reads the same way.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/address/url.h"

namespace {

using System::Net::ParseAddress;
using System::Net::ParsedAddress;
using System::Net::PathStyle;
using System::Net::Target;

// A part as libcurl reads it; empty when it has none.
std::string Part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) return "";
  std::string text(value);
  curl_free(value);
  return text;
}

bool Has(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  const bool has = curl_url_get(url, part, &value, 0) == CURLUE_OK;
  curl_free(value);
  return has;
}

void CheckTarget(const Target& target) {
  CURLU* url = curl_url();
  if (url == nullptr) std::abort();
  if (curl_url_set(url, CURLUPART_URL, target.url.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME |
                       CURLU_PATH_AS_IS) != CURLUE_OK) {
    std::abort();  // libcurl refuses what urlcat would request
  }
  // What the standard's serialisation says, read off it: path and query.
  const std::string_view serialised = target.url;
  const size_t authority = serialised.find("//") + 2;
  const size_t path = serialised.find('/', authority);
  const size_t query = serialised.find('?', path);
  const std::string_view expected_path = serialised.substr(
      path, query == std::string_view::npos ? query : query - path);
  const std::string_view expected_query =
      query == std::string_view::npos ? "" : serialised.substr(query + 1);
  if (Part(url, CURLUPART_SCHEME) != target.origin.scheme ||
      Part(url, CURLUPART_HOST) != target.origin.host ||
      Part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT) != target.origin.port ||
      Has(url, CURLUPART_USER) || Has(url, CURLUPART_PASSWORD) ||
      Has(url, CURLUPART_FRAGMENT) ||
      Part(url, CURLUPART_PATH) != expected_path ||
      Part(url, CURLUPART_QUERY) != expected_query) {
    std::abort();
  }
  curl_url_cleanup(url);
}

void Check(const std::string& address) {
  const ParsedAddress parsed = ParseAddress(address, PathStyle::kPosix);
  if (parsed.problem) return;
  if (parsed.scheme == "file") {
    const std::string& path = parsed.file_path;
    if (path.empty() || path[0] != '/' ||
        path.find('\0') != std::string::npos ||
        path.find("/../") != std::string::npos ||
        path.find("/./") != std::string::npos || path.ends_with("/..") ||
        path.ends_with("/.")) {
      std::abort();
    }
    return;
  }
  if (parsed.scheme == "http" || parsed.scheme == "https" ||
      parsed.scheme == "ftp") {
    CheckTarget(parsed.target);
    // A Location sent back from it reads the same way again.
    Target next;
    const std::string location = System::Net::ResolveLocation(
        parsed.target.url, address.substr(address.size() / 2));
    if (!location.empty() && System::Net::ParseTarget(location, next) &&
        (next.origin.scheme == "http" || next.origin.scheme == "https")) {
      CheckTarget(next);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find('\0') != std::string::npos) return 0;  // no argument has one
  Check(input);
  // The same bytes after a scheme, so that most inputs reach a host.
  Check("http://" + input);
  return 0;
}
