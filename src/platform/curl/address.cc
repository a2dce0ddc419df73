// Addresses parsed by libcurl's URL parser, the one that then requests
// them, so that what is checked is what is fetched.
#include <curl/curl.h>

#include <new>

#include "platform/address/proxy.h"
#include "platform/address/url.h"
#include "platform/curl/handles.h"
#include "platform/text/ascii.h"

namespace System::Net {
namespace {

// libcurl's reasons, in the platform's kinds (its texts differ between
// versions, and are not ours).
AddressProblem ProblemOf(CURLUcode code) {
  switch (code) {
    case CURLUE_BAD_FILE_URL:
      return AddressProblem::kFileHost;
    case CURLUE_BAD_HOSTNAME:
    case CURLUE_BAD_IPV6:
      return AddressProblem::kHost;
    case CURLUE_BAD_PORT_NUMBER:
      return AddressProblem::kPort;
    case CURLUE_BAD_LOGIN:
    case CURLUE_BAD_USER:
    case CURLUE_BAD_PASSWORD:
      return AddressProblem::kLogin;
    case CURLUE_NO_HOST:
      return AddressProblem::kNoHost;
    default:
      return AddressProblem::kMalformed;
  }
}

// Whether the host that `address` names holds what no host name may (a
// space, a control character): libcurl's versions tell that apart from
// other malformations each in its own way, or not at all.
bool HostHasForbidden(std::string_view address) {
  const UrlSyntax syntax = SplitUrl(address);
  if (!syntax.has_authority) return false;
  std::string_view host = syntax.authority;
  const size_t at = host.rfind('@');
  if (at != std::string_view::npos) host.remove_prefix(at + 1);
  if (!host.empty() && host[0] != '[') host = host.substr(0, host.rfind(':'));
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F ||
        std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

CURLUcode Parse(const std::string& address, UrlHandle& url) {
  url.reset(curl_url());
  if (!url) throw std::bad_alloc();
  return curl_url_set(url.get(), CURLUPART_URL,
                      EncodeTypedCharacters(address).c_str(),
                      CURLU_NON_SUPPORT_SCHEME);
}

// Fills `target` from a parse; false when the URL cannot be put together
// again.
bool Split(CURLU* url, Target& target) {
  GetUrlPart(url, CURLUPART_SCHEME, 0, target.origin.scheme);
  GetUrlPart(url, CURLUPART_HOST, 0, target.host);
  target.origin.host = Text::ToLowerAscii(target.host);
  GetUrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT, target.origin.port);
  target.has_user =
      GetUrlPart(url, CURLUPART_USER, CURLU_URLDECODE, target.user);
  GetUrlPart(url, CURLUPART_PASSWORD, CURLU_URLDECODE, target.password);
  curl_url_set(url, CURLUPART_USER, nullptr, 0);
  curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
  const std::string ascii_host = ToAsciiHost(target.host);
  if (ascii_host != target.host) {
    curl_url_set(url, CURLUPART_HOST, ascii_host.c_str(), 0);
  }
  return GetUrlPart(url, CURLUPART_URL, 0, target.url);
}

}  // namespace

ParsedAddress ParseAddress(const std::string& address) {
  ParsedAddress parsed;
  UrlHandle url;
  const CURLUcode code = Parse(address, url);
  if (code != CURLUE_OK) {
    parsed.problem = ProblemOf(code);
    if (parsed.problem == AddressProblem::kMalformed &&
        HostHasForbidden(address)) {
      parsed.problem = AddressProblem::kHost;
    }
    return parsed;
  }
  GetUrlPart(url.get(), CURLUPART_SCHEME, 0, parsed.scheme);
  if (parsed.scheme == "file") {
    if (!GetUrlPart(url.get(), CURLUPART_PATH, CURLU_URLDECODE,
                    parsed.file_path) ||
        parsed.file_path.find('\0') != std::string::npos) {
      parsed.problem = AddressProblem::kFilePath;
    }
    return parsed;
  }
  if (!Split(url.get(), parsed.target)) {
    parsed.problem = AddressProblem::kMalformed;
  }
  return parsed;
}

bool ParseTarget(const std::string& address, Target& target) {
  UrlHandle url;
  return Parse(address, url) == CURLUE_OK && Split(url.get(), target);
}

std::string ResolveLocation(const std::string& base,
                            std::string_view location) {
  UrlHandle url;
  std::string resolved;
  if (location.empty() || Parse(base, url) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, std::string(location).c_str(),
                   CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      !GetUrlPart(url.get(), CURLUPART_URL, 0, resolved)) {
    return "";
  }
  return resolved;
}

ProxyEndpoint ProxyEndpointOf(const std::string& proxy) {
  // A proxy named without a scheme is an http one.
  const std::string address =
      SplitUrl(proxy).has_authority ? proxy : "http://" + proxy;
  ProxyEndpoint endpoint;
  UrlHandle url;
  if (Parse(address, url) != CURLUE_OK) return endpoint;
  GetUrlPart(url.get(), CURLUPART_HOST, 0, endpoint.host);
  if (!GetUrlPart(url.get(), CURLUPART_PORT, 0, endpoint.port)) {
    std::string scheme;
    GetUrlPart(url.get(), CURLUPART_SCHEME, 0, scheme);
    endpoint.port = Text::EqualsIgnoreCase(scheme, "https") ? "443" : "1080";
  }
  return endpoint;
}

}  // namespace System::Net
