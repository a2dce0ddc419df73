#include "platform/http/response_head.h"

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

bool DelimitedByClose(const ResponseHead& head) {
  return !head.framed && head.status >= 200 && head.status != 204 &&
         head.status != 304;
}

bool CutByTlsEnd(const ResponseHead& head, bool https, bool close_notify) {
  return https && DelimitedByClose(head) && !close_notify;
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

namespace {

// Days from 1970-01-01 to the given day of the proleptic Gregorian
// calendar (Howard Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

bool IsLeap(int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Reads exactly `digits` digits (or 1 to `digits` where `up_to`) at `at`.
bool ReadNumber(std::string_view text, size_t& at, size_t digits, bool up_to,
                int64_t& out) {
  size_t end = at;
  while (end < text.size() && end - at < digits &&
         Text::IsAsciiDigit(text[end]))
    ++end;
  if (end == at || (!up_to && end - at != digits)) return false;
  out = 0;
  for (size_t i = at; i < end; ++i) out = out * 10 + (text[i] - '0');
  at = end;
  return true;
}

bool ReadLiteral(std::string_view text, size_t& at, std::string_view literal) {
  if (text.substr(at, literal.size()) != literal) return false;
  at += literal.size();
  return true;
}

bool ReadMonth(std::string_view text, size_t& at, int& month) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr",
                                                 "May", "Jun", "Jul", "Aug",
                                                 "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (ReadLiteral(text, at, kMonths[i])) {
      month = i + 1;
      return true;
    }
  }
  return false;
}

// "HH:MM:SS"
bool ReadTime(std::string_view text, size_t& at, int64_t& seconds) {
  int64_t hour = 0, minute = 0, second = 0;
  if (!ReadNumber(text, at, 2, false, hour) || !ReadLiteral(text, at, ":") ||
      !ReadNumber(text, at, 2, false, minute) || !ReadLiteral(text, at, ":") ||
      !ReadNumber(text, at, 2, false, second)) {
    return false;
  }
  if (hour > 23 || minute > 59 || second > 60) return false;
  seconds = hour * 3600 + minute * 60 + second;
  return true;
}

// The day name, "Sun" or "Sunday": only its form is checked, as recipients
// need not check that it agrees with the date.
bool ReadDayName(std::string_view text, size_t& at, bool full) {
  size_t end = at;
  while (end < text.size() && Text::IsAsciiAlpha(text[end])) ++end;
  const size_t length = end - at;
  if (full ? length < 6 : length != 3) return false;
  at = end;
  return true;
}

int64_t Seconds(int64_t year, int month, int64_t day, int64_t time) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  const int64_t days_in_month = kDays[month - 1] + (month == 2 && IsLeap(year));
  if (day < 1 || day > days_in_month || year < 1970) return -1;
  return DaysFromCivil(year, month, static_cast<int>(day)) * 86400 + time;
}

}  // namespace

int64_t ParseHttpDate(const std::string& date) {
  const std::string_view text = date;
  int64_t day = 0, year = 0, time = 0;
  int month = 0;
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT" (a day of one digit taken
  // too, as some servers write it).
  size_t at = 0;
  if (ReadDayName(text, at, false) && ReadLiteral(text, at, ", ") &&
      ReadNumber(text, at, 2, true, day) && ReadLiteral(text, at, " ") &&
      ReadMonth(text, at, month) && ReadLiteral(text, at, " ") &&
      ReadNumber(text, at, 4, false, year) && ReadLiteral(text, at, " ") &&
      ReadTime(text, at, time) && ReadLiteral(text, at, " GMT") &&
      at == text.size()) {
    return Seconds(year, month, day, time);
  }
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year that looks
  // more than 50 years ahead is in the past century (RFC 9110, 5.6.7).
  at = 0;
  if (ReadDayName(text, at, true) && ReadLiteral(text, at, ", ") &&
      ReadNumber(text, at, 2, false, day) && ReadLiteral(text, at, "-") &&
      ReadMonth(text, at, month) && ReadLiteral(text, at, "-") &&
      ReadNumber(text, at, 2, false, year) && ReadLiteral(text, at, " ") &&
      ReadTime(text, at, time) && ReadLiteral(text, at, " GMT") &&
      at == text.size()) {
    return Seconds(year + (year < 70 ? 2000 : 1900), month, day, time);
  }
  // asctime: "Sun Nov  6 08:49:37 1994"
  at = 0;
  if (ReadDayName(text, at, false) && ReadLiteral(text, at, " ") &&
      ReadMonth(text, at, month) && ReadLiteral(text, at, " ") &&
      (ReadLiteral(text, at, " ") || true) &&  // " 6" or "16"
      ReadNumber(text, at, 2, true, day) && ReadLiteral(text, at, " ") &&
      ReadTime(text, at, time) && ReadLiteral(text, at, " ") &&
      ReadNumber(text, at, 4, false, year) && at == text.size()) {
    return Seconds(year, month, day, time);
  }
  return -1;
}

}  // namespace System::Net
