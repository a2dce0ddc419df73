#include "platform/http/resume.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace System::Net {
namespace {

ResponseHead Head(long status, std::string etag, std::string last_modified,
                  std::string date, bool ranges = true) {
  ResponseHead head;
  head.status = status;
  head.etag = std::move(etag);
  head.last_modified = std::move(last_modified);
  head.date = std::move(date);
  head.accepts_byte_ranges = ranges;
  return head;
}

TEST(ResumeTest, OnlyStrongValidatorsAskForTheRest) {
  const char* const kOld = "Tue, 15 Nov 1994 08:12:31 GMT";
  const char* const kLater = "Tue, 15 Nov 1994 08:13:31 GMT";  // 60 s on
  const char* const kSoon = "Tue, 15 Nov 1994 08:13:30 GMT";   // 59 s on
  struct Case {
    const char* name;
    ResponseHead head;
    bool range;
    std::string if_range;
  } cases[] = {
      {"strong etag", Head(200, "\"abc\"", "", ""), true, "\"abc\""},
      {"weak etag", Head(200, "W/\"abc\"", kOld, kLater), false, ""},
      {"unquoted etag", Head(200, "abc", "", ""), false, ""},
      {"date a minute old", Head(200, "", kOld, kLater), true, kOld},
      {"date too fresh", Head(200, "", kOld, kSoon), false, ""},
      {"date without Date", Head(200, "", kOld, ""), false, ""},
      {"unreadable dates", Head(200, "", "yesterday", kLater), false, ""},
      {"no validator", Head(200, "", "", ""), false, ""},
      {"no byte ranges offered", Head(200, "\"abc\"", "", "", false), false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResumePlan plan = PlanResume(c.head, 1000);
    EXPECT_EQ(plan.range, c.range);
    EXPECT_EQ(plan.offset, c.range ? 1000u : 0u);
    EXPECT_EQ(plan.if_range, c.if_range);
  }
  EXPECT_FALSE(PlanResume(Head(200, "\"abc\"", "", ""), 0).range)
      << "nothing arrived: ask for the whole";
}

TEST(ResumeTest, OnlyTheRightRangeContinues) {
  const ResumePlan range{true, 1000, "\"abc\""};
  const ResumePlan whole{false, 0, ""};
  auto with_range = [](long status, std::optional<ContentRange> content_range) {
    ResponseHead head;
    head.status = status;
    head.content_range = content_range;
    return head;
  };
  struct Case {
    const char* name;
    ResponseHead head;
    ResumePlan plan;
    std::optional<uint64_t> complete;
    ResumeAnswer expected;
  } cases[] = {
      {"206 from the offset", with_range(206, ContentRange{1000, 4999, 5000}),
       range, 5000, ResumeAnswer::kContinues},
      {"206, length unknown before",
       with_range(206, ContentRange{1000, 4999, 5000}), range, std::nullopt,
       ResumeAnswer::kContinues},
      {"206 with length *", with_range(206, ContentRange{1000, 4999, {}}),
       range, std::nullopt, ResumeAnswer::kContinues},
      {"206 from elsewhere", with_range(206, ContentRange{999, 4999, 5000}),
       range, 5000, ResumeAnswer::kRefused},
      {"206 of another length", with_range(206, ContentRange{1000, 5999, 6000}),
       range, 5000, ResumeAnswer::kRefused},
      {"206 with length * where one was known",
       with_range(206, ContentRange{1000, 4999, {}}), range, 5000,
       ResumeAnswer::kRefused},
      {"206 without a range", with_range(206, std::nullopt), range, 5000,
       ResumeAnswer::kRefused},
      {"206 to a plain request", with_range(206, ContentRange{0, 4999, 5000}),
       whole, 5000, ResumeAnswer::kRefused},
      {"200: the whole again", with_range(200, std::nullopt), range, 5000,
       ResumeAnswer::kWhole},
      {"200 to a plain request", with_range(200, std::nullopt), whole, 5000,
       ResumeAnswer::kWhole},
      {"416", with_range(416, std::nullopt), range, 5000,
       ResumeAnswer::kRefused},
      {"302", with_range(302, std::nullopt), range, 5000,
       ResumeAnswer::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JudgeResumeAnswer(c.head, c.plan, c.complete), c.expected);
  }
}

TEST(RetryBudgetTest, ProgressIsUnlimitedAStallIsNot) {
  // Each step: how far the body got when the attempt broke off, and the
  // wait before the next (-1: no next attempt).
  struct Step {
    uint64_t reached;
    int wait;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int attempts;
  } cases[] = {
      {"cut every MiB, each attempt adds",
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}},
       8},
      {"the same cut every time, starting over",
       {{1000, 0}, {1000, 1}, {1000, 2}, {1000, 4}, {1000, 8}, {1000, -1}},
       6},
      {"cut before any byte", {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, -1}}, 5},
      {"progress after stalls starts the count again",
       {{10, 0},
        {10, 1},
        {10, 2},
        {20, 0},
        {20, 1},
        {20, 2},
        {20, 4},
        {20, 8},
        {20, -1}},
       9},
      {"starting over and getting less is no progress",
       {{100, 0}, {50, 1}, {100, 2}, {101, 0}},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RetryBudget budget;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const auto wait = budget.AfterCut(c.steps[i].reached);
      if (c.steps[i].wait < 0) {
        EXPECT_FALSE(wait.has_value());
      } else {
        ASSERT_TRUE(wait.has_value());
        EXPECT_EQ(*wait, std::chrono::seconds(c.steps[i].wait));
      }
    }
    EXPECT_EQ(budget.attempts(), c.attempts);
  }
}

TEST(ResumeTest, OnlyABrokenConnectionIsAskedAgain) {
  using Kind = FailureFacts::Kind;
  auto facts = [](Kind kind, bool in_transit = false) {
    FailureFacts facts;
    facts.kind = kind;
    facts.in_transit = in_transit;
    return facts;
  };
  struct Case {
    const char* name;
    FailureFacts facts;
    bool first_body_begun;  // on the first attempt, with its body begun
    bool later;             // on a later attempt
  } cases[] = {
      {"reset", facts(Kind::kReset), true, true},
      {"short body", facts(Kind::kShortBody), true, true},
      {"TLS cut", facts(Kind::kTlsCut), true, true},
      {"no data in time", facts(Kind::kReadTimeout), true, true},
      {"closed without answering", facts(Kind::kNoAnswer), true, true},
      {"HTTP/2 stream broken off", facts(Kind::kOther, true), true, true},
      {"host not found", facts(Kind::kResolve), false, true},
      {"connection refused", facts(Kind::kConnect), false, true},
      {"certificate", facts(Kind::kCertificate), false, false},
      {"TLS handshake", facts(Kind::kTlsHandshake), false, false},
      {"corrupt coding", facts(Kind::kBadCoding), false, false},
      {"broken chunking", facts(Kind::kBadChunk), false, false},
      {"not HTTP", facts(Kind::kNotHttp), false, false},
      {"header too large", facts(Kind::kHeaderTooLarge), false, false},
      {"proxy refused", facts(Kind::kProxyStatus), false, false},
      {"other", facts(Kind::kOther), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(WorthAnotherAttempt(c.facts, false, false))
        << "nothing is asked again before the body begins";
    EXPECT_EQ(WorthAnotherAttempt(c.facts, true, false), c.first_body_begun);
    EXPECT_EQ(WorthAnotherAttempt(c.facts, true, true), c.later);
  }
}

}  // namespace
}  // namespace System::Net
