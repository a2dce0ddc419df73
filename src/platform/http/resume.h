// The decisions behind fetching a body on after a cut, apart from the
// transfer that applies them: what to ask for next, what an answer to it
// means, and when to stop asking (RFC 9110: Range, If-Range, 206 and
// Content-Range, strong and weak validators).
#ifndef URLCAT_PLATFORM_HTTP_RESUME_H_
#define URLCAT_PLATFORM_HTTP_RESUME_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/facts/failure_facts.h"
#include "platform/http/response_head.h"

namespace System::Net {

/// What identifies the representation whose body is being fetched, so that
/// a range of it can be asked for safely: the If-Range value, empty where
/// there is none. A strong ETag; else a Last-Modified date that counts as
/// strong, one at least 60 s before the response's Date (RFC 9110,
/// 8.8.2.2). A weak ETag never: a range of a weakly equal representation
/// could splice two different bodies.
std::string IfRangeValidator(const ResponseHead& head);

/// The next request for a body that broke off after `offset` bytes.
struct ResumePlan {
  /// Whether to ask for the rest (Range: bytes=OFFSET- with If-Range), or
  /// for the whole body again.
  bool range = false;
  uint64_t offset = 0;
  std::string if_range;
};

/// The plan, given the head of the response whose body broke off and how
/// many bytes of it arrived: the rest, where the server offered byte
/// ranges and a validator says the representation is the same; the whole
/// again otherwise.
ResumePlan PlanResume(const ResponseHead& head, uint64_t offset);

/// What the answer to a plan means.
enum class ResumeAnswer {
  kContinues,  ///< a 206 from exactly the offset, of the same length
  kWhole,      ///< a 200: the whole body again, from its start
  kRefused,    ///< anything else: the request fails
};

/// Judges the head of the answer to `plan`. `complete_length` is the whole
/// body's length as the first answer gave it, where it did.
ResumeAnswer JudgeResumeAnswer(const ResponseHead& head, const ResumePlan& plan,
                               std::optional<uint64_t> complete_length);

/// Whether a failed attempt at a body is worth another: the connection
/// broke off once the body had begun (a reset, a close short of the
/// length, a TLS end without close_notify, a broken HTTP/2 stream, no data
/// in time), or, on a later attempt, anything on the way to the server (it
/// may be restarting). Never what the server or the data stands behind: an
/// error status, a certificate, a corrupt coding or chunking, a response
/// that is not HTTP; and nothing before the first response, so that a
/// script naming a dead server gets its answer at once.
bool WorthAnotherAttempt(const FailureFacts& facts, bool body_begun,
                         bool later_attempt);

/// How many times a body is asked for. An attempt makes progress when the
/// body gets further than it ever did; attempts that do are not limited
/// in number, since each must add bytes. At most kMostWithoutProgress in a
/// row may make none, with waits of 1, 2, 4 and 8 s before the second to
/// the fifth of them.
class RetryBudget {
 public:
  static constexpr int kMostWithoutProgress = 5;

  /// `first_wait` is the wait before the second attempt in a row without
  /// progress, 1 s unless a test asks for less.
  explicit RetryBudget(
      std::chrono::milliseconds first_wait = std::chrono::seconds(1))
      : first_wait_(first_wait) {}

  /// An attempt broke off having brought the body to `reached` bytes.
  /// Returns the wait before the next attempt, or none when the attempts
  /// have run out.
  std::optional<std::chrono::milliseconds> AfterCut(uint64_t reached);

  /// Attempts made so far, the first request included.
  int attempts() const { return attempts_; }

 private:
  std::chrono::milliseconds first_wait_;
  int attempts_ = 1;
  int without_progress_ = 0;
  uint64_t furthest_ = 0;
  bool any_ = false;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_HTTP_RESUME_H_
