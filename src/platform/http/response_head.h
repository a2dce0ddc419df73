// What an HTTP response's head says about its body, read line by line as
// libcurl hands the header lines over: text a server controls, so every
// part of it is checked, none trusted.
#ifndef URLCAT_PLATFORM_HTTP_RESPONSE_HEAD_H_
#define URLCAT_PLATFORM_HTTP_RESPONSE_HEAD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace System::Net {

/// The byte range a 206 carries ("Content-Range: bytes 100-199/1000").
struct ContentRange {
  uint64_t first = 0;
  uint64_t last = 0;
  /// The whole representation's length; none for "*".
  std::optional<uint64_t> complete;
  bool operator==(const ContentRange&) const = default;
};

/// One response's head, as far as the body and a later request for the
/// rest of it are concerned.
struct ResponseHead {
  long status = 0;
  std::string reason;
  /// Whether something other than the connection's end frames the body:
  /// HTTP/2 or later, a Content-Length or a transfer coding.
  bool framed = false;
  bool chunked = false;
  /// A valid Content-Length; none where it is missing or not valid.
  std::optional<uint64_t> content_length;
  /// A Content-Length was sent that is not valid: not digits alone, past
  /// what a 63-bit length holds, or more than one value (RFC 9112, 6.3).
  bool length_invalid = false;
  /// Content-Encoding's codings, in the order they were applied.
  std::string codings;
  bool has_location = false;
  std::string location;  ///< as sent
  /// The validators, as sent (an ETag with its quotes and any W/).
  std::string etag;
  std::string last_modified;
  std::string date;
  /// Accept-Ranges names bytes.
  bool accepts_byte_ranges = false;
  std::optional<ContentRange> content_range;
  /// The blank line that ends the head has come.
  bool complete = false;
};

/// Reads one header line, without its line end, into `head`. A status
/// line ("HTTP/1.1 206 Partial Content", "HTTP/2 200") begins a new head:
/// whatever an interim or earlier response said is forgotten.
void ReadHeaderLine(std::string_view line, ResponseHead& head);

/// Whether an HTTP status is a redirect that a Location makes followable:
/// 301, 302, 303, 307 or 308.
bool IsRedirectStatus(long status);

/// Whether `head` frames its body soundly enough to read it (RFC 9112,
/// 6.3): a Content-Length that is not valid makes the body's end unknown,
/// unless chunked coding frames it instead (chunked wins), or the status
/// has no body (204, 304) or is not one whose body is read (an error, a
/// redirect that says where to).
bool FramedSoundly(const ResponseHead& head);

/// Whether the current response's body ends only where the connection
/// ends: HTTP/1 with neither Content-Length nor chunked coding, and a
/// status that has a body. Such a body cut short looks whole.
bool DelimitedByClose(const ResponseHead& head);

/// The one rule for a TLS end: over https, a body that only the
/// connection's end delimits is cut, not whole, unless the server closed
/// TLS with close_notify (libcurl accepts the end either way, for the sake
/// of careless servers).
bool CutByTlsEnd(const ResponseHead& head, bool https, bool close_notify);

/// Parses a Content-Range value of bytes: "bytes FIRST-LAST/COMPLETE" or
/// "bytes FIRST-LAST/*". None when it is anything else, or when the range
/// is backwards or past the complete length.
std::optional<ContentRange> ParseContentRange(std::string_view value);

/// Seconds since 1970 of an HTTP date, in any of the three forms HTTP
/// allows (RFC 9110, 5.6.7): "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday,
/// 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"; -1 when it is
/// none of them, or names a day that does not exist.
int64_t ParseHttpDate(const std::string& date);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_HTTP_RESPONSE_HEAD_H_
