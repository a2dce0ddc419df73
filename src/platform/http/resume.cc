#include "platform/http/resume.h"

#include "platform/http/response_head.h"

namespace System::Net {
namespace {

// How long before the response's Date its Last-Modified must lie for the
// date to count as a strong validator (RFC 9110, 8.8.2.2).
constexpr long kStrongDateMargin = 60;

}  // namespace

std::string IfRangeValidator(const ResponseHead& head) {
  if (head.etag.size() >= 2 && head.etag.front() == '"' &&
      head.etag.back() == '"') {
    return head.etag;
  }
  if (!head.etag.empty() || head.last_modified.empty() || head.date.empty()) {
    // A weak ETag rules the date out too: the server says the
    // representation may change without the date changing.
    return {};
  }
  const int64_t modified = ParseHttpDate(head.last_modified);
  const int64_t date = ParseHttpDate(head.date);
  if (modified < 0 || date < 0 || date - modified < kStrongDateMargin) {
    return {};
  }
  return head.last_modified;
}

ResumePlan PlanResume(const ResponseHead& head, uint64_t offset) {
  ResumePlan plan;
  plan.if_range = IfRangeValidator(head);
  plan.range = offset > 0 && head.accepts_byte_ranges && !plan.if_range.empty();
  plan.offset = plan.range ? offset : 0;
  if (!plan.range) plan.if_range.clear();
  return plan;
}

ResumeAnswer JudgeResumeAnswer(const ResponseHead& head, const ResumePlan& plan,
                               std::optional<uint64_t> complete_length) {
  if (head.status == 200) return ResumeAnswer::kWhole;
  if (head.status != 206 || !plan.range || !head.content_range) {
    return ResumeAnswer::kRefused;
  }
  const ContentRange& range = *head.content_range;
  if (range.first != plan.offset) return ResumeAnswer::kRefused;
  if (complete_length && range.complete != complete_length) {
    return ResumeAnswer::kRefused;
  }
  return ResumeAnswer::kContinues;
}

bool WorthAnotherAttempt(const FailureFacts& facts, bool body_begun,
                         bool later_attempt) {
  using Kind = FailureFacts::Kind;
  if (!body_begun && !later_attempt) return false;
  switch (facts.kind) {
    case Kind::kReset:
    case Kind::kStreamReset:
    case Kind::kHttp2Broken:
    case Kind::kShortBody:
    case Kind::kTlsCut:
    case Kind::kReadTimeout:
    case Kind::kNoAnswer:
      return true;
    case Kind::kResolve:
    case Kind::kConnect:
    case Kind::kNoResponse:
      return later_attempt;
    case Kind::kOther:
      return facts.in_transit;
    default:
      return false;
  }
}

std::optional<std::chrono::milliseconds> RetryBudget::AfterCut(
    uint64_t reached) {
  const bool progress = !any_ || reached > furthest_;
  if (reached > furthest_) furthest_ = reached;
  any_ = true;
  if (progress && reached > 0) {
    without_progress_ = 0;
  } else if (++without_progress_ >= kMostWithoutProgress) {
    return std::nullopt;
  }
  ++attempts_;
  if (without_progress_ == 0) return std::chrono::milliseconds(0);
  return first_wait_ * (1 << (without_progress_ - 1));
}

}  // namespace System::Net
