#include "platform/net/response_head.h"

#include <charconv>
#include <cstdint>

#include "platform/text/ascii.h"

namespace System::Net {

using Text::EqualsIgnoreCase;
using Text::StartsWithIgnoreCase;
namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal number that is the whole of `text`.
std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// A Content-Length value: digits, or a list of the same digits repeated
// ("42, 42", which RFC 9110, 8.6 lets a recipient take as one), at most
// what libcurl's curl_off_t holds. None for anything else.
std::optional<uint64_t> ContentLength(std::string_view value) {
  std::optional<uint64_t> length;
  while (true) {
    const size_t comma = value.find(',');
    const auto number = Number(Trim(value.substr(0, comma)));
    if (!number || *number > static_cast<uint64_t>(INT64_MAX) ||
        (length && *length != *number)) {
      return std::nullopt;
    }
    length = number;
    if (comma == std::string_view::npos) return length;
    value.remove_prefix(comma + 1);
  }
}

// The value of header `name` in `line`, when the line is that header.
std::optional<std::string_view> Value(std::string_view line,
                                      std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':' ||
      !StartsWithIgnoreCase(line, name)) {
    return std::nullopt;
  }
  return Trim(line.substr(name.size() + 1));
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  value = Trim(value);
  if (!StartsWithIgnoreCase(value, "bytes ")) return std::nullopt;
  value = Trim(value.substr(6));
  const size_t dash = value.find('-');
  const size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos ||
      dash > slash) {
    return std::nullopt;
  }
  const auto first = Number(value.substr(0, dash));
  const auto last = Number(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  const std::string_view complete = value.substr(slash + 1);
  if (complete != "*") {
    range.complete = Number(complete);
    if (!range.complete || *last >= *range.complete) return std::nullopt;
  }
  return range;
}

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

bool FramedSoundly(const ResponseHead& head) {
  if (!head.length_invalid || head.chunked) return true;
  const long status = head.status;
  return status == 204 || status == 304 || status >= 400 ||
         (IsRedirectStatus(status) && head.has_location);
}

void ReadHeaderLine(std::string_view line, ResponseHead& head) {
  if (StartsWithIgnoreCase(line, "http/")) {
    // A new response begins: "HTTP/1.1 404 Not Found", "HTTP/2 404".
    head = ResponseHead();
    const size_t code_at = line.find(' ');
    if (code_at != std::string_view::npos) {
      const std::string_view rest = line.substr(code_at + 1);
      const auto status =
          Number(rest.substr(0, std::min<size_t>(rest.find(' '), 3)));
      head.status = status && *status <= 999 ? static_cast<long>(*status) : 0;
      const size_t reason_at = rest.find(' ');
      if (reason_at != std::string_view::npos) {
        head.reason = std::string(rest.substr(reason_at + 1));
      }
    }
    // HTTP/2 and HTTP/3 frame every body; "HTTP/1.1", "HTTP/1.0" do not.
    head.framed = !StartsWithIgnoreCase(line, "http/1");
    return;
  }
  if (line.empty()) {
    head.complete = true;
    return;
  }
  if (const auto value = Value(line, "content-length")) {
    head.framed = true;
    const std::optional<uint64_t> length = ContentLength(*value);
    // A second line must say the same.
    if (!length || head.length_invalid ||
        (head.content_length && *head.content_length != *length)) {
      head.length_invalid = true;
      head.content_length.reset();
    } else {
      head.content_length = length;
    }
  } else if (Value(line, "transfer-encoding")) {
    // A transfer coding other than chunked leaves the body to the
    // connection's end too, but libcurl refuses those outright.
    head.framed = true;
    head.chunked = true;
  } else if (const auto value = Value(line, "content-encoding")) {
    // Several Content-Encoding lines add up, as one list.
    if (!value->empty()) {
      if (!head.codings.empty()) head.codings += ", ";
      head.codings += *value;
    }
  } else if (const auto value = Value(line, "location")) {
    head.has_location = !value->empty();
    head.location = std::string(*value);
  } else if (const auto value = Value(line, "etag")) {
    head.etag = std::string(*value);
  } else if (const auto value = Value(line, "last-modified")) {
    head.last_modified = std::string(*value);
  } else if (const auto value = Value(line, "date")) {
    head.date = std::string(*value);
  } else if (const auto value = Value(line, "accept-ranges")) {
    head.accepts_byte_ranges = EqualsIgnoreCase(*value, "bytes");
  } else if (const auto value = Value(line, "content-range")) {
    head.content_range = ParseContentRange(*value);
  }
}

}  // namespace System::Net
