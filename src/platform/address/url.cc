#include "platform/address/url.h"

#include <ada.h>

#include <algorithm>

#include "platform/text/ascii.h"
#include "platform/text/escape.h"

namespace System::Net {

std::string_view UrlParserVersion() { return ADA_VERSION; }

std::string SchemeList(std::string_view last) {
  std::string list;
  for (size_t i = 0; i < kSchemes.size(); ++i) {
    if (i > 0) {
      list += i + 1 == kSchemes.size() ? " " + std::string(last) + " " : ", ";
    }
    list += kSchemes[i];
  }
  return list;
}

std::string TrimAddress(std::string_view address) {
  const auto noise = [](char c) {
    return static_cast<unsigned char>(c) <= ' ';
  };
  while (!address.empty() && noise(address.front())) address.remove_prefix(1);
  while (!address.empty() && noise(address.back())) address.remove_suffix(1);
  std::string trimmed;
  trimmed.reserve(address.size());
  for (const char c : address) {
    if (c != '\t' && c != '\n' && c != '\r') trimmed += c;
  }
  return trimmed;
}

UrlSyntax SplitUrl(std::string_view address) {
  UrlSyntax syntax;
  const size_t colon = address.find_first_of(":/\\?#");
  if (colon != std::string_view::npos && colon > 0 && address[colon] == ':') {
    syntax.scheme = address.substr(0, colon);
    address.remove_prefix(colon + 1);
  }
  // The standard takes any number of slashes, either way round, or none,
  // before the authority of an http, https or ftp address ("http:\\h"
  // and "http:h" name the host h), two of either kind in a file address,
  // and "//" elsewhere.
  const std::string scheme = Text::ToLowerAscii(syntax.scheme);
  // The standard's special schemes but file: http, https, ws, wss, ftp.
  const bool special = ada::scheme::is_special(scheme) && scheme != "file";
  const auto slash = [&](size_t i) {
    return i < address.size() &&
           (address[i] == '/' || (address[i] == '\\' && !scheme.empty() &&
                                  (special || scheme == "file")));
  };
  size_t skip = 0;
  if (special) {
    while (slash(skip)) ++skip;
  } else if (slash(0) && slash(1)) {
    skip = 2;
  }
  if (special || skip == 2) {
    syntax.has_authority = true;
    address.remove_prefix(skip);
    const size_t end = std::min(
        address.find_first_of(special || scheme == "file" ? "/\\?#" : "/?#"),
        address.size());
    syntax.authority = address.substr(0, end);
    address.remove_prefix(end);
    std::string_view host = syntax.authority;
    host.remove_prefix(host.rfind('@') + 1);  // npos + 1 is 0
    size_t colon = std::string_view::npos;
    if (host.empty() || host.front() != '[') {
      colon = host.find(':');
    } else if (const size_t close = host.find(']');
               close != std::string_view::npos && close + 1 < host.size() &&
               host[close + 1] == ':') {
      colon = close + 1;
    }
    syntax.host = host.substr(0, colon);
    if (colon != std::string_view::npos) syntax.port = host.substr(colon + 1);
  }
  syntax.rest = address;
  return syntax;
}

std::string RedactUserInfo(std::string_view address) {
  const UrlSyntax syntax = SplitUrl(address);
  const size_t at = syntax.authority.rfind('@');
  if (!syntax.has_authority || at == std::string_view::npos) {
    return std::string(address);
  }
  const size_t authority =
      static_cast<size_t>(syntax.authority.data() - address.data());
  std::string out(address.substr(0, authority));
  out += "***";
  out += address.substr(authority + at);
  return out;
}

std::string QuoteAddress(std::string_view address) {
  return "'" + Text::EscapeControls(RedactUserInfo(address)) + "'";
}

namespace {

using Url = ada::url_aggregator;

std::string_view SchemeOf(const Url& url) {
  std::string_view protocol = url.get_protocol();
  protocol.remove_suffix(1);  // its ":"
  return protocol;
}

// The standard's default port of `scheme`; empty for one that has none.
std::string DefaultPort(std::string_view scheme) {
  const uint16_t port = ada::scheme::get_special_port(scheme);
  return port == 0 ? "" : std::to_string(port);
}

std::string PercentDecode(std::string_view text) {
  return ada::unicode::percent_decode(text, text.find('%'));
}

// Whether `host`, as the standard serialised it, is one that can be looked
// up or connected to: an IP address, or a name of letters, digits, "-",
// "_" and dots. The standard lets more through to the resolver ("a;b",
// "a!b"), which libcurl refuses to hand it; such a name is refused here, in
// urlcat's words, before anything is asked.
bool IsReachableHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') return true;
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return Text::IsAsciiDigit(c) || Text::IsAsciiAlpha(c) || c == '-' ||
           c == '_' || c == '.';
  });
}

// An address of a scheme with hosts names one that can be reached; any
// other may name what it likes (the redirect rule refuses it).
bool HostIsReachable(const Url& url) {
  return !url.is_special() || SchemeOf(url) == "file" ||
         IsReachableHost(url.get_hostname());
}

Target TargetOf(Url url) {
  Target target;
  target.origin.scheme = std::string(SchemeOf(url));
  const std::string_view host = url.get_hostname();
  target.origin.host = std::string(host);
  target.shown_host = host.find("xn--") == std::string_view::npos
                          ? target.origin.host
                          : ada::idna::to_unicode(host);
  target.origin.port = url.get_port().empty()
                           ? DefaultPort(target.origin.scheme)
                           : std::string(url.get_port());
  // The standard's credentials: a user name or a password that is not
  // empty ("http://@host/" has none).
  target.has_user = url.has_credentials();
  target.user = PercentDecode(url.get_username());
  target.password = PercentDecode(url.get_password());
  url.set_username("");
  url.set_password("");
  url.set_hash("");
  target.url = std::string(url.get_href());
  return target;
}

bool IsHexDigit(char c) {
  return Text::IsAsciiDigit(c) || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// The standard's "ends in a number": a host whose last label (a final
// empty one aside) is all digits, or "0x" and hex digits, is read as an
// IPv4 address, and is refused when it is not a valid one.
bool EndsInANumber(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string_view last = host.substr(host.rfind('.') + 1);
  if (last.empty()) return false;
  if (std::all_of(last.begin(), last.end(), Text::IsAsciiDigit)) return true;
  return last.size() >= 2 && last[0] == '0' &&
         (last[1] == 'x' || last[1] == 'X') &&
         std::all_of(last.begin() + 2, last.end(), IsHexDigit);
}

// Why an address of a scheme with hosts failed to parse, from its
// authority as the standard finds it (`syntax`, of the trimmed address): a
// port, an IPv6 or IPv4 address, a character no host may hold, or the host
// as a whole.
AddressProblem DiagnoseAuthority(const UrlSyntax& syntax) {
  const std::string_view host = syntax.host;
  std::string_view port = syntax.port;
  if (!host.empty() && host.front() == '[') {
    // Never closed, or more than a port after it.
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return AddressProblem::kIpv6;
    if (close + 1 != host.size()) return AddressProblem::kHostCharacter;
  }
  if (host.empty()) return AddressProblem::kNoHost;
  if (!port.empty()) {
    if (!std::all_of(port.begin(), port.end(), Text::IsAsciiDigit)) {
      return AddressProblem::kPort;
    }
    port.remove_prefix(std::min(port.find_first_not_of('0'), port.size() - 1));
    if (port.size() > 5 || std::stoul(std::string(port)) > 65535) {
      return AddressProblem::kPort;
    }
  }
  if (host.front() == '[') {
    return host.find('%') != std::string_view::npos ? AddressProblem::kIpv6Zone
                                                    : AddressProblem::kIpv6;
  }
  const std::string decoded = PercentDecode(host);
  for (const char c : decoded) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte == 0x7F ||
        std::string_view(" #%/:<>?@[\\]^|").find(c) != std::string_view::npos) {
      return AddressProblem::kHostCharacter;
    }
  }
  if (EndsInANumber(decoded)) return AddressProblem::kIpv4;
  return AddressProblem::kHost;
}

// A file address's path in `style`'s form, or why it names no file: each
// segment decoded, none holding what would make it more than one.
std::optional<AddressProblem> FilePathOf(const Url& url, PathStyle style,
                                         std::string& path) {
  const std::string_view host = url.get_hostname();
  std::string_view encoded = url.get_pathname();
  path.clear();
  if (!host.empty()) {
    // "file://server/share/file": Windows' UNC path; elsewhere no file.
    if (style != PathStyle::kWindows) return AddressProblem::kFileHost;
    path = "//" + std::string(host);
  }
  // "/C:/dir": a drive, which Windows names without the slash before it.
  if (style == PathStyle::kWindows && host.empty() && encoded.size() >= 3 &&
      encoded[0] == '/' &&
      ada::checkers::is_windows_drive_letter(encoded.substr(1, 2))) {
    encoded.remove_prefix(1);
  }
  while (!encoded.empty()) {
    size_t end = encoded.find('/', encoded.front() == '/' ? 1 : 0);
    if (end == std::string_view::npos) end = encoded.size();
    const std::string_view segment = encoded.substr(0, end);
    encoded.remove_prefix(end);
    const std::string decoded = PercentDecode(segment);
    const std::string_view name =
        std::string_view(decoded).substr(decoded.front() == '/' ? 1 : 0);
    if (name.find_first_of(std::string_view("/\\\0", 3)) !=
        std::string_view::npos) {
      return AddressProblem::kFileSegment;
    }
    // The standard leaves no dot segment, but ada 2.7.8 leaves some (in
    // "file:dttp://.@b2/../F"); the system would climb by them.
    if (name == "." || name == "..") return AddressProblem::kFileSegment;
    // Windows drops the dots and spaces that end a name: "..." or ". ."
    // would be the folder above.
    if (style == PathStyle::kWindows && !name.empty() &&
        name.find_first_not_of(". ") == std::string_view::npos) {
      return AddressProblem::kFileSegment;
    }
    path += decoded;
  }
  return std::nullopt;
}

}  // namespace

ParsedAddress ParseAddress(std::string_view address, PathStyle style) {
  ParsedAddress parsed;
  auto url = ada::parse<Url>(address);
  if (!url) {
    parsed.problem = AddressProblem::kMalformed;
    // Where it failed, read off the address as the parser saw it.
    const std::string trimmed = TrimAddress(address);
    const UrlSyntax syntax = SplitUrl(trimmed);
    const std::string scheme = Text::ToLowerAscii(syntax.scheme);
    if (scheme == "file") {
      // A file address fails only in its host.
      parsed.problem = AddressProblem::kFileHost;
    } else if (std::find(kSchemes.begin(), kSchemes.end(), scheme) !=
               kSchemes.end()) {
      parsed.problem = DiagnoseAuthority(syntax);
    }
    return parsed;
  }
  parsed.scheme = std::string(SchemeOf(*url));
  if (parsed.scheme == "file") {
    parsed.problem = FilePathOf(*url, style, parsed.file_path);
    return parsed;
  }
  if (!HostIsReachable(*url)) {
    parsed.problem = AddressProblem::kHostCharacter;
    return parsed;
  }
  parsed.target = TargetOf(std::move(*url));
  return parsed;
}

bool ParseTarget(std::string_view address, Target& target) {
  auto url = ada::parse<Url>(address);
  if (!url || !HostIsReachable(*url)) return false;
  target = TargetOf(std::move(*url));
  return true;
}

std::string ResolveLocation(std::string_view base, std::string_view location) {
  const auto from = ada::parse<Url>(base);
  if (!from) return "";
  const auto to = ada::parse<Url>(location, &*from);
  if (!to) return "";
  return std::string(to->get_href());
}

std::optional<std::string> CanonicalHost(std::string_view host) {
  // The host parser alone: what could end a host, or start a port, is not
  // part of one.
  if (host.empty() || host.find_first_of("/\\?#@") != std::string_view::npos ||
      (host.front() != '[' && host.find(':') != std::string_view::npos)) {
    return std::nullopt;
  }
  const auto url = ada::parse<Url>("http://" + std::string(host) + "/");
  if (!url) return std::nullopt;
  return std::string(url->get_hostname());
}

}  // namespace System::Net
