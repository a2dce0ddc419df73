// What the end of one attempt at a request means: the body is whole, a
// redirect is to be followed, the body was cut and another attempt may
// bring the rest, or the request has failed. A pure function of what the
// attempt saw, so that every rule is tried in a table.
#ifndef URLCAT_PLATFORM_FETCH_ATTEMPT_END_H_
#define URLCAT_PLATFORM_FETCH_ATTEMPT_END_H_

#include <optional>

#include "platform/facts/failure_facts.h"
#include "platform/fetch/attempt_record.h"

namespace System::Net {

/// An attempt that ended: what it saw, and what that comes to.
struct AttemptEnd {
  AttemptRecord seen;
  /// A time limit ran out, as these facts.
  std::optional<FailureFacts> timed_out;
  /// The transport's failure, classified; none when it reported success
  /// or the attempt stopped itself (to refuse an error status's body).
  std::optional<FailureFacts> failure;
  /// Who answered and how far the body got, for the facts made here.
  FailureFacts where;
};

/// The verdict.
struct AttemptVerdict {
  enum class Kind {
    kWhole,     ///< the body arrived whole
    kRedirect,  ///< a redirect to follow
    kCut,       ///< the body broke off; `facts` says how
    kFailed,    ///< the request failed; `facts` says how
  };
  Kind kind = Kind::kWhole;
  FailureFacts facts;
};

/// Judges the end of an attempt. A cut is worth another attempt by
/// WorthAnotherAttempt; an FTP server's permanent refusal (5xx) stands
/// whatever the connection did, and its reply is the failure's words
/// where it refused at all (4xx, 5xx).
AttemptVerdict JudgeAttemptEnd(const AttemptEnd& end);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_ATTEMPT_END_H_
