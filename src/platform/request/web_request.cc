#include "platform/request/web_request.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "platform/address/local_path.h"
#include "platform/address/url.h"
#include "platform/base/exceptions.h"
#include "platform/failure/message.h"
#include "platform/request/curl_web_request.h"
#include "platform/request/file_web_request.h"
#include "platform/text/ascii.h"

namespace System::Net {

using Text::ToLowerAscii;
namespace {

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
         c == '.';
}

// The scheme of `address` (trimmed as the standard trims it) in lower
// case, or empty when it has none. A host:port such as "example.com:8080"
// has none, though its first part could pass for a scheme.
std::string SchemeOf(std::string_view address) {
  const UrlSyntax syntax = SplitUrl(address);
  const std::string scheme = ToLowerAscii(syntax.scheme);
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      !std::all_of(scheme.begin(), scheme.end(), IsSchemeChar)) {
    return {};
  }
  const bool served =
      std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
  if (!served && !syntax.has_authority) {
    const std::string_view rest = syntax.rest;
    const size_t digits =
        std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits > 0 && (digits == rest.size() || rest[digits] == '/')) {
      return {};
    }
  }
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
  AddressProblem problem = AddressProblem::kRelative;
  if (IsOption(address)) {
    problem = AddressProblem::kOption;
  } else if (LooksLikeHost(address)) {
    problem = AddressProblem::kNoScheme;
  }
  throw UriFormatException(DescribeBadAddress(problem, address));
}

}  // namespace

WebRequest::WebRequest() { limits_.max_body = BodyMemoryBudget(); }

void WebRequest::SetUserAgent(std::string agent) {
  limits_.client = ClientName(agent);
  user_agent_ = std::move(agent);
}

std::vector<Component> WebRequest::Components() {
  std::vector<Component> found = CurlComponents();
  found.push_back({"ada", std::string(UrlParserVersion())});
  return found;
}

std::unique_ptr<WebRequest> WebRequest::Create(const std::string& address) {
  if (address.empty()) {
    throw UriFormatException(DescribeBadAddress(AddressProblem::kEmpty, ""));
  }
  if (auto path = LocalPathOf(address)) {
    return std::make_unique<FileWebRequest>(std::move(*path));
  }

  // Read as the standard reads it: what a browser would ask for is what
  // is asked for.
  const std::string scheme = SchemeOf(TrimAddress(address));
  if (scheme.empty()) ThrowNoScheme(address);
  if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end()) {
    throw NotSupportedException(
        DescribeBadAddress(AddressProblem::kScheme, address, scheme));
  }
  ParsedAddress parsed = ParseAddress(address);
  if (parsed.problem) {
    throw UriFormatException(DescribeBadAddress(*parsed.problem, address));
  }
  if (scheme == "file") {
    return std::make_unique<FileWebRequest>(std::move(parsed.file_path));
  }
  return std::make_unique<CurlWebRequest>(std::move(parsed.target));
}

}  // namespace System::Net
