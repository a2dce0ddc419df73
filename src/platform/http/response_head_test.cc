#include "platform/http/response_head.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace System::Net {
namespace {

ResponseHead Read(const std::vector<std::string>& lines) {
  ResponseHead head;
  for (const std::string& line : lines) ReadHeaderLine(line, head);
  return head;
}

TEST(ResponseHeadTest, ReadsWhatTheBodyDependsOn) {
  const ResponseHead head = Read({
      "HTTP/1.1 206 Partial Content",
      "Content-Length: 100",
      "content-encoding: gzip",
      "Content-Encoding: br",
      "ETag: \"v1\"",
      "Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT",
      "Date: Tue, 15 Nov 1994 09:00:00 GMT",
      "Accept-Ranges: Bytes",
      "Content-Range: bytes 100-199/1000",
      "",
  });
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.reason, "Partial Content");
  EXPECT_TRUE(head.framed);
  EXPECT_EQ(head.content_length, 100u);
  EXPECT_EQ(head.codings, "gzip, br");
  EXPECT_EQ(head.etag, "\"v1\"");
  EXPECT_EQ(head.last_modified, "Tue, 15 Nov 1994 08:12:31 GMT");
  EXPECT_EQ(head.date, "Tue, 15 Nov 1994 09:00:00 GMT");
  EXPECT_TRUE(head.accepts_byte_ranges);
  EXPECT_EQ(head.content_range, (ContentRange{100, 199, 1000}));
  EXPECT_TRUE(head.complete);
}

TEST(ResponseHeadTest, StatusLinesAndFraming) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    long status;
    bool framed;
    bool chunked;
  } cases[] = {
      {"HTTP/1.1, no length", {"HTTP/1.1 200 OK"}, 200, false, false},
      {"HTTP/1.0 with a length",
       {"HTTP/1.0 200 OK", "Content-Length: 3"},
       200,
       true,
       false},
      {"chunked",
       {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"},
       200,
       true,
       true},
      {"HTTP/2 frames every body", {"HTTP/2 404"}, 404, true, false},
      {"an interim response is forgotten",
       {"HTTP/1.1 100 Continue", "Content-Length: 5", "", "HTTP/1.1 200 OK"},
       200,
       false,
       false},
      {"garbage status", {"HTTP/1.1 abc"}, 0, false, false},
      {"no status at all", {"HTTP/1.1"}, 0, false, false},
      {"a header named like another",
       {"HTTP/1.1 200 OK", "Content-Lengthy: 3"},
       200,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResponseHead head = Read(c.lines);
    EXPECT_EQ(head.status, c.status);
    EXPECT_EQ(head.framed, c.framed);
    EXPECT_EQ(head.chunked, c.chunked);
  }
}

TEST(ParseContentRangeTest, OnlyWellFormedByteRanges) {
  struct Case {
    const char* value;
    std::optional<ContentRange> expected;
  } cases[] = {
      {"bytes 0-99/100", ContentRange{0, 99, 100}},
      {"bytes 5-9/*", ContentRange{5, 9, std::nullopt}},
      {"  bytes 5-9/10 ", ContentRange{5, 9, 10}},
      {"BYTES 5-9/10", ContentRange{5, 9, 10}},
      {"bytes 9-5/10", std::nullopt},
      {"bytes 5-10/10", std::nullopt},
      {"bytes */10", std::nullopt},
      {"bytes 5-/10", std::nullopt},
      {"bytes -5-9/10", std::nullopt},
      {"bytes 5-9/x", std::nullopt},
      {"items 5-9/10", std::nullopt},
      {"bytes 99999999999999999999-1/2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseContentRange(c.value), c.expected);
  }
}

TEST(ResponseHeadTest, ALengthIsValidOrTheBodyCannotBeRead) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // after "HTTP/1.1 200 OK"
    std::optional<uint64_t> length;
    bool invalid;
    bool sound;  // FramedSoundly
  } cases[] = {
      {"digits", {"Content-Length: 6"}, 6, false, true},
      {"the largest libcurl holds",
       {"Content-Length: 9223372036854775807"},
       INT64_MAX,
       false,
       true},
      // libcurl drops a length it cannot hold and reads to the close.
      {"2^63", {"Content-Length: 9223372036854775808"}, {}, true, false},
      {"2^65", {"Content-Length: 36893488147419103232"}, {}, true, false},
      // libcurl takes the leading digits of these.
      {"a list of one value", {"Content-Length: 6, 6"}, 6, false, true},
      {"a list of two values", {"Content-Length: 6, 3"}, {}, true, false},
      {"two lines that differ",
       {"Content-Length: 6", "Content-Length: 3"},
       {},
       true,
       false},
      {"two lines that agree",
       {"Content-Length: 6", "Content-Length: 6"},
       6,
       false,
       true},
      {"a sign", {"Content-Length: +6"}, {}, true, false},
      {"trailing text", {"Content-Length: 6abc"}, {}, true, false},
      {"empty", {"Content-Length:"}, {}, true, false},
      {"negative", {"Content-Length: -1"}, {}, true, false},
      // Chunked coding frames the body whatever the length says.
      {"not valid, with chunked coding",
       {"Content-Length: abc", "Transfer-Encoding: chunked"},
       {},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"HTTP/1.1 200 OK"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    const ResponseHead head = Read(lines);
    EXPECT_EQ(head.content_length, c.length);
    EXPECT_EQ(head.length_invalid, c.invalid);
    EXPECT_EQ(FramedSoundly(head), c.sound);
  }
  // Where the body is not read, its length does not matter.
  for (const char* status :
       {"HTTP/1.1 204 No Content", "HTTP/1.1 304 Not Modified",
        "HTTP/1.1 404 Not Found"}) {
    SCOPED_TRACE(status);
    EXPECT_TRUE(FramedSoundly(Read({status, "Content-Length: x"})));
  }
  EXPECT_TRUE(FramedSoundly(
      Read({"HTTP/1.1 302 Found", "Location: /next", "Content-Length: x"})));
  EXPECT_FALSE(
      FramedSoundly(Read({"HTTP/1.1 302 Found", "Content-Length: x"})));
}

TEST(CutByTlsEndTest, OnlyABodyTheEndDelimitsWithoutCloseNotify) {
  ResponseHead by_close;
  by_close.status = 200;
  ResponseHead framed = by_close;
  framed.framed = true;
  ResponseHead no_content = by_close;
  no_content.status = 204;
  EXPECT_TRUE(CutByTlsEnd(by_close, true, false));
  EXPECT_FALSE(CutByTlsEnd(by_close, true, true));
  EXPECT_FALSE(CutByTlsEnd(by_close, false, false)) << "plain http cannot tell";
  EXPECT_FALSE(CutByTlsEnd(framed, true, false));
  EXPECT_FALSE(CutByTlsEnd(no_content, true, false));
}

}  // namespace
}  // namespace System::Net

TEST(ParseHttpDateTest, TheThreeFormsAndNothingElse) {
  const struct {
    const char* name;
    const char* date;
    int64_t expected;
  } kCases[] = {
      {"IMF-fixdate", "Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"IMF-fixdate, one-digit day", "Sun, 6 Nov 1994 08:49:37 GMT", 784111777},
      {"RFC 850", "Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"RFC 850, this century", "Monday, 01-Jan-24 00:00:00 GMT", 1704067200},
      {"asctime", "Sun Nov  6 08:49:37 1994", 784111777},
      {"asctime, two-digit day", "Wed Nov 16 08:49:37 1994", 784975777},
      {"leap day", "Thu, 29 Feb 2024 12:00:00 GMT", 1709208000},
      {"the epoch", "Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"no such day", "Thu, 29 Feb 2023 12:00:00 GMT", -1},
      {"no such month", "Sun, 06 Foo 1994 08:49:37 GMT", -1},
      {"hour past 23", "Sun, 06 Nov 1994 24:00:00 GMT", -1},
      {"another zone", "Sun, 06 Nov 1994 08:49:37 CET", -1},
      {"an offset", "Sun, 06 Nov 1994 08:49:37 +0000", -1},
      {"trailing text", "Sun, 06 Nov 1994 08:49:37 GMT x", -1},
      {"before 1970", "Wed, 31 Dec 1969 23:59:59 GMT", -1},
      {"empty", "", -1},
      {"a word", "yesterday", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(System::Net::ParseHttpDate(c.date), c.expected);
  }
}
