#include "platform/net/web_request.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/exceptions.h"
#include "platform/net/curl_handles.h"
#include "platform/net/curl_web_request.h"
#include "platform/net/file_web_request.h"
#include "platform/net/strings.h"
#include "platform/net/url.h"
#include "platform/program_identity.h"
#include "platform/text/escape.h"

namespace System::Net {
namespace {

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
         c == '.';
}

// The scheme of `address` in lower case, or empty when it has none that
// RFC 3986 allows. A host:port such as "example.com:8080" has none, though
// its first part could pass for a scheme.
std::string SchemeOf(std::string_view address) {
  const UrlSyntax syntax = SplitUrl(address);
  const std::string_view scheme = syntax.scheme;
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      !std::all_of(scheme.begin(), scheme.end(), IsSchemeChar)) {
    return {};
  }
  if (!syntax.has_authority) {
    const std::string_view rest = syntax.rest;
    const size_t digits =
        std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits > 0 && (digits == rest.size() || rest[digits] == '/')) {
      return {};
    }
  }
  return ToLowerAscii(scheme);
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
  // Someone typing an option wants to know how the program is used.
  if (address[0] == '-') {
    const std::string& usage = Program().usage;
    throw UriFormatException("Invalid URI: " + QuoteAddress(address) +
                             " is not an address" +
                             (usage.empty() ? "." : "; " + usage));
  }
  if (LooksLikeHost(address)) {
    throw UriFormatException("Invalid URI: " + QuoteAddress(address) +
                             " has no scheme; did you mean " +
                             QuoteAddress("http://" + address) + "?");
  }
  throw UriFormatException("Invalid URI: " + QuoteAddress(address) +
                           " is neither an absolute URL nor an absolute path.");
}

std::unique_ptr<WebRequest> CreateFileRequest(const std::string& address,
                                              CURLU* url) {
  std::string path;
  if (!GetUrlPart(url, CURLUPART_PATH, CURLU_URLDECODE, path) ||
      path.find('\0') != std::string::npos) {
    throw UriFormatException("Invalid URI: the path of " +
                             QuoteAddress(address) + " cannot be decoded.");
  }
  return std::make_unique<FileWebRequest>(std::move(path));
}

}  // namespace

WebRequest::WebRequest() { limits_.max_body = BodyMemoryBudget(); }

void RequestLimits::ThrowBodyTooLarge(uint64_t known_size) const {
  std::string size =
      known_size > 0 ? std::to_string(known_size) + " bytes" : "more";
  throw OutOfMemoryException(
      "The body needs " + size + " and " + Program().name + " holds at most " +
      std::to_string(max_body.bytes) + " bytes (" + max_body.reason + ").");
}

std::unique_ptr<WebRequest> WebRequest::Create(const std::string& address) {
  if (address.empty())
    throw UriFormatException("Invalid URI: The URI is empty.");
  if (address[0] == '/') return std::make_unique<FileWebRequest>(address);

  const std::string scheme = SchemeOf(address);
  if (scheme.empty()) ThrowNoScheme(address);
  if (scheme != "http" && scheme != "https" && scheme != "ftp" &&
      scheme != "file") {
    throw NotSupportedException("The URI scheme '" +
                                Text::EscapeControls(scheme) +
                                "' is not supported; " + Program().name +
                                " reads http, https, ftp and file addresses.");
  }

  UrlHandle url;
  const CURLUcode parsed = ParseUrl(address, url);
  if (parsed == CURLUE_BAD_FILE_URL) {
    throw UriFormatException("Invalid URI: " + QuoteAddress(address) +
                             " names a host; a file address may name only "
                             "localhost.");
  }
  if (parsed != CURLUE_OK) {
    throw UriFormatException("Invalid URI: " + QuoteAddress(address) + ": " +
                             curl_url_strerror(parsed) + ".");
  }
  if (scheme == "file") return CreateFileRequest(address, url.get());

  std::string normalized;
  if (!GetUrlPart(url.get(), CURLUPART_URL, 0, normalized)) {
    throw UriFormatException("Invalid URI: " + QuoteAddress(address) + ".");
  }
  return std::make_unique<CurlWebRequest>(std::move(normalized));
}

}  // namespace System::Net
