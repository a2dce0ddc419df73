// Addresses read one way, the WHATWG URL Standard's (as browsers and
// Node.js read them, by ada): an address is parsed once, and everything
// after that (libcurl, redirects, the proxy rules) sees only what the
// parse serialised, so that no two readings can disagree about the host.
#ifndef URLCAT_PLATFORM_ADDRESS_URL_H_
#define URLCAT_PLATFORM_ADDRESS_URL_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/address/local_path.h"
#include "platform/facts/failure_facts.h"

namespace System::Net {

/// The schemes the request factory serves, in the order messages name
/// them; libcurl carries every one but file.
inline constexpr std::array<std::string_view, 4> kSchemes = {"http", "https",
                                                             "ftp", "file"};

/// kSchemes in words: "http, https, ftp and file", with `last` ("and",
/// "or") before the last.
std::string SchemeList(std::string_view last);

/// The version of the parser that reads every address ("2.7.8": ada's).
std::string_view UrlParserVersion();

/// `address` as the standard reads it before it parses: without the C0
/// controls and spaces at either end, and without any tab or newline.
std::string TrimAddress(std::string_view address);

/// Where the parts of an address stand, found from its text alone, so that
/// even an address that no parser accepts can be told apart and shown
/// safely. Each part is a view into the address. A backslash counts as a
/// slash, as the standard counts it in the schemes urlcat serves.
struct UrlSyntax {
  /// Everything before the first ":" when no "/", "\", "?" or "#" comes
  /// before it (not checked further); empty when there is none.
  std::string_view scheme;
  /// Whether there is an authority: always in http, https and ftp (after
  /// any slashes), after two slashes elsewhere ("//" starting a
  /// scheme-less address too). It runs to the first "/", "\", "?" or "#".
  bool has_authority = false;
  std::string_view authority;
  /// The authority's host and port: after its user info (up to its last
  /// "@"), the host runs to the ":" before a port, and the port after it.
  /// An IPv6 address is the host with its brackets; a host that opens a
  /// bracket and does not close it, or holds more after it than a port,
  /// is the host whole.
  std::string_view host;
  std::string_view port;
  /// The path, query and fragment: everything after the authority, or
  /// after the scheme where there is none.
  std::string_view rest;
};

/// Splits `address` into its scheme, authority and the rest.
UrlSyntax SplitUrl(std::string_view address);

/// Returns `address` with the user:password part of its authority, if any,
/// replaced by "***", so that no message shows a secret.
std::string RedactUserInfo(std::string_view address);

/// An address made fit for a message: redacted, escaped and quoted.
std::string QuoteAddress(std::string_view address);

/// Where credentials may go: libcurl's own rule for them is the same
/// scheme, host and port. Scheme and host are as the standard serialises
/// them: the host ASCII (an international name as its A-label), an IPv4
/// address dotted, an IPv6 one compressed in brackets. The port is always
/// there, the scheme's default when the address names none.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

/// An address split into what to request (without credentials), its origin
/// and the credentials it carried.
struct Target {
  /// The address as the standard serialises it, without its credentials
  /// and fragment: what libcurl is given, and all it is given.
  std::string url;
  Origin origin;
  /// The host for messages: an A-label in its Unicode form, as a
  /// browser's address bar shows it ("xn--bcher-kva.example" is
  /// "b\u00fccher.example"); any other host as `origin.host`.
  std::string shown_host;
  bool has_user = false;
  std::string user;  // percent-decoded
  std::string password;
};

/// An address parsed as an absolute URL: what to request, or why not.
struct ParsedAddress {
  /// None when the address is well formed.
  std::optional<AddressProblem> problem;
  /// The scheme in lower case.
  std::string scheme;
  /// http, https, ftp (any scheme but file): what to request.
  Target target;
  /// file: the path, percent-decoded, in `style`'s form.
  std::string file_path;
};

/// Parses `address` as the standard parses an absolute URL, of any
/// scheme. A file address must name no host but localhost (in Windows'
/// style, a host names a UNC share), and its path must name the folders
/// it writes: an encoded "/" or "\" in a segment, or a NUL, is a problem.
ParsedAddress ParseAddress(std::string_view address,
                           PathStyle style = NativePathStyle());

/// Parses `address` as an absolute URL of any scheme (for a redirect's
/// rule to judge) into what libcurl would request. Returns false when it
/// cannot be parsed.
bool ParseTarget(std::string_view address, Target& target);

/// Where a redirect's Location (`location`, as the server sent it) leads
/// from `base`, an absolute address: resolved as a browser resolves it,
/// and serialised. Empty when it cannot be.
std::string ResolveLocation(std::string_view base, std::string_view location);

/// `host` (a name or address, without a port) as the standard's host
/// parser serialises it in an http address: "B\u00fccher.Example" and
/// "xn--bcher-kva.example" are both "xn--bcher-kva.example", "0x7f.1" is
/// "127.0.0.1". None when it is no valid host.
std::optional<std::string> CanonicalHost(std::string_view host);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_ADDRESS_URL_H_
