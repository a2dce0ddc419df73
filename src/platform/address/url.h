#ifndef URLCAT_PLATFORM_ADDRESS_URL_H_
#define URLCAT_PLATFORM_ADDRESS_URL_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure/facts.h"

namespace System::Net {

/// The schemes the request factory serves, in the order messages name
/// them; libcurl carries every one but file.
inline constexpr std::array<std::string_view, 4> kSchemes = {"http", "https",
                                                             "ftp", "file"};

/// kSchemes in words: "http, https, ftp and file", with `last` ("and",
/// "or") before the last.
std::string SchemeList(std::string_view last);

/// Where the parts of an address stand, found from its text alone by the
/// generic syntax of RFC 3986 (its appendix B), so that even an address
/// that no parser accepts can be told apart and shown safely. Each part
/// is a view into the address.
struct UrlSyntax {
  /// Everything before the first ":" when no "/", "?" or "#" comes before
  /// it (not checked further); empty when there is none.
  std::string_view scheme;
  /// Whether "//" follows the scheme's ":" (or starts a scheme-less
  /// address): then `authority` runs from there to the first "/", "?" or
  /// "#".
  bool has_authority = false;
  std::string_view authority;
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
/// scheme, host and port. Scheme and host are in lower case; the port is
/// always there, the scheme's default when the address names none.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

/// An international host name's ASCII form (its A-label, "xn--..."),
/// converted from UTF-8 as libcurl would, but without the locale that
/// libcurl's conversion needs (which a static build may not find). Any
/// other host, or one that does not convert, is returned as it is.
std::string ToAsciiHost(const std::string& host);

/// An address split into what to request (without credentials), its origin
/// and the credentials it carried.
struct Target {
  std::string url;  // with the host in its ASCII form
  Origin origin;
  std::string host;  // as the address has it, for messages
  bool has_user = false;
  std::string user;
  std::string password;
};

/// `address` with the characters a user may type but a URL may not hold
/// raw, a space and bytes of non-ASCII characters, percent-encoded as
/// browsers do (upper-case hex, a space as %20 in the query too), in the
/// path, query and fragment; the scheme and authority are left as they are
/// (an international host name stays for IDN). Control characters are left
/// too, for the parser to refuse.
std::string EncodeTypedCharacters(std::string_view address);

/// An address parsed as an absolute URL: what to request, or why not.
struct ParsedAddress {
  /// None when the address is well formed.
  std::optional<AddressProblem> problem;
  /// The scheme in lower case.
  std::string scheme;
  /// http, https, ftp (any scheme but file): what to request.
  Target target;
  /// file: the path, percent-decoded.
  std::string file_path;
};

/// Parses `address`, after EncodeTypedCharacters, as an absolute URL of
/// any scheme (libcurl's parser, in net/curl/).
ParsedAddress ParseAddress(const std::string& address);

/// Splits `address`, an absolute URL of any scheme but file. Returns false
/// when it cannot be parsed.
bool ParseTarget(const std::string& address, Target& target);

/// Where a redirect's Location (`location`, as the server sent it) leads
/// from `base`, an absolute address: resolved as libcurl resolves it when
/// it follows redirects itself (RFC 3986, 5.2). Empty when it cannot be.
std::string ResolveLocation(const std::string& base, std::string_view location);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_ADDRESS_URL_H_
