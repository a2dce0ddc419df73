#include "platform/net/web_request.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/net/curl_handles.h"
#include "platform/net/curl_web_request.h"
#include "platform/net/file_web_request.h"
#include "platform/net/target.h"
#include "platform/text/escape.h"

namespace System::Net {
namespace {

constexpr std::string_view kSupported =
    "urlcat reads http, https, ftp and file addresses";

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
         c == '.';
}

// The scheme of `address` in lower case, or empty when it has none. A
// host:port such as "example.com:8080" has none, though its first part could
// pass for a scheme.
std::string SchemeOf(std::string_view address) {
  const size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(address[0])) ||
      !std::all_of(address.begin(), address.begin() + colon, IsSchemeChar)) {
    return {};
  }
  const std::string_view rest = address.substr(colon + 1);
  const size_t digits =
      std::min(rest.find_first_not_of("0123456789"), rest.size());
  if (digits > 0 && (digits == rest.size() || rest[digits] == '/')) return {};
  std::string scheme(address.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(c));
  return scheme;
}

// Whether a scheme-less address looks like a host name with an optional
// port and path, for which the http:// form is the likely intent.
bool LooksLikeHost(std::string_view address) {
  const std::string_view host =
      address.substr(0, address.find_first_of("/:?#"));
  if (host.empty() || host.find_first_of(" \t\\@") != std::string_view::npos) {
    return false;
  }
  return host == "localhost" || host.find('.') != std::string_view::npos;
}

[[noreturn]] void ThrowNoScheme(const std::string& address) {
  // urlcat takes no options; someone typing one wants to know how it is
  // used.
  if (address[0] == '-') {
    throw UriFormatException(
        "Invalid URI: " + Text::QuoteAddress(address) +
        " is not an address; usage: urlcat ADDRESS (an http, https, ftp or "
        "file URL, or an absolute path); see man urlcat.");
  }
  if (LooksLikeHost(address)) {
    throw UriFormatException("Invalid URI: " + Text::QuoteAddress(address) +
                             " has no scheme; did you mean " +
                             Text::QuoteAddress("http://" + address) + "?");
  }
  throw UriFormatException("Invalid URI: " + Text::QuoteAddress(address) +
                           " is neither an absolute URL nor an absolute path.");
}

std::unique_ptr<WebRequest> CreateFileRequest(const std::string& address,
                                              CURLU* url) {
  std::string path;
  if (!GetUrlPart(url, CURLUPART_PATH, CURLU_URLDECODE, path) ||
      path.find('\0') != std::string::npos) {
    throw UriFormatException("Invalid URI: the path of " +
                             Text::QuoteAddress(address) +
                             " cannot be decoded.");
  }
  return std::make_unique<FileWebRequest>(std::move(path));
}

}  // namespace

WebRequest::WebRequest() { limits_.max_body = BodyMemoryBudget(); }

void RequestLimits::ThrowBodyTooLarge(uint64_t known_size) const {
  std::string size =
      known_size > 0 ? std::to_string(known_size) + " bytes" : "more";
  throw OutOfMemoryException("The body needs " + size +
                             " and urlcat holds at most " +
                             std::to_string(max_body.bytes) + " bytes (" +
                             max_body.reason + "); nothing was written.");
}

std::unique_ptr<WebRequest> WebRequest::Create(const std::string& address) {
  if (address.empty())
    throw UriFormatException("Invalid URI: The URI is empty.");
  if (address[0] == '/') return std::make_unique<FileWebRequest>(address);

  const std::string scheme = SchemeOf(address);
  if (scheme.empty()) ThrowNoScheme(address);
  if (scheme != "http" && scheme != "https" && scheme != "ftp" &&
      scheme != "file") {
    throw NotSupportedException(
        "The URI scheme '" + Text::EscapeControls(scheme) +
        "' is not supported; " + std::string(kSupported) + ".");
  }

  UrlHandle url;
  const CURLUcode parsed = ParseUrl(address, url);
  if (parsed == CURLUE_BAD_FILE_URL) {
    throw UriFormatException("Invalid URI: " + Text::QuoteAddress(address) +
                             " names a host; a file address may name only "
                             "localhost.");
  }
  if (parsed != CURLUE_OK) {
    throw UriFormatException("Invalid URI: " + Text::QuoteAddress(address) +
                             ": " + curl_url_strerror(parsed) + ".");
  }
  if (scheme == "file") return CreateFileRequest(address, url.get());

  std::string normalized;
  if (!GetUrlPart(url.get(), CURLUPART_URL, 0, normalized)) {
    throw UriFormatException("Invalid URI: " + Text::QuoteAddress(address) +
                             ".");
  }
  return std::make_unique<CurlWebRequest>(std::move(normalized));
}

}  // namespace System::Net
