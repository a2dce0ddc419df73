// libFuzzer target for the reader of a response's head: the status line
// and the headers a body depends on are text that a server controls. The
// input is split into lines as libcurl hands them over. Properties: any
// range read is well-formed (first <= last < complete), it reads the same
// when written out again, and a status is at most three digits; a date is
// read as a time from 1970 on or not at all, and reads the same when
// written out again as an IMF-fixdate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/http/response_head.h"

namespace {

using System::Net::ContentRange;
using System::Net::ParseContentRange;

void CheckRange(const ContentRange& range) {
  if (range.first > range.last) std::abort();
  if (range.complete && range.last >= *range.complete) std::abort();
  const std::string written =
      "bytes " + std::to_string(range.first) + "-" +
      std::to_string(range.last) + "/" +
      (range.complete ? std::to_string(*range.complete) : "*");
  if (ParseContentRange(written) != range) std::abort();
}

void CheckDate(const std::string& text) {
  const int64_t seconds = System::Net::ParseHttpDate(text);
  if (seconds == -1) return;
  if (seconds < 0) std::abort();
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  if (gmtime_r(&time, &parts) == nullptr) std::abort();
  char written[64];
  std::strftime(written, sizeof written, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (System::Net::ParseHttpDate(written) != seconds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto range = ParseContentRange(input)) CheckRange(*range);
  CheckDate(std::string(input));
  System::Net::ResponseHead head;
  while (!input.empty()) {
    const size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    System::Net::ReadHeaderLine(line, head);
    if (head.status < 0 || head.status > 999) std::abort();
    if (head.content_range) CheckRange(*head.content_range);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  CheckDate(head.date);
  CheckDate(head.last_modified);
  return 0;
}
