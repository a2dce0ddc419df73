// One attempt at a request: what it asks for, and what it hears until its
// end. It judges each head as it completes (a redirect's body is not
// wanted; an answer to a request for the rest must continue the body),
// hands the body's pieces to the body's intake, keeps the time limits, and
// at its end reports what it saw (its AttemptRecord), for JudgeAttemptEnd.
// It owns its state: what it is told of earlier attempts comes in when it
// is made, and what it leaves for later ones (BodySoFar) is read from it
// after its end.
#ifndef URLCAT_PLATFORM_FETCH_ATTEMPT_H_
#define URLCAT_PLATFORM_FETCH_ATTEMPT_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/address/proxy.h"
#include "platform/address/url.h"
#include "platform/base/clock.h"
#include "platform/facts/failure_facts.h"
#include "platform/fetch/attempt_end.h"
#include "platform/fetch/attempt_record.h"
#include "platform/fetch/body_intake.h"
#include "platform/fetch/classify_failure.h"
#include "platform/fetch/request_limits.h"
#include "platform/fetch/transport.h"
#include "platform/http/response_head.h"
#include "platform/http/resume.h"

namespace System::Net {

/// What the attempts so far know of the body, handed from each attempt to
/// the next.
struct BodySoFar {
  /// The head whose body it is: a request for the rest is made under its
  /// validators.
  ResponseHead head;
  /// The whole length as sent, where known.
  std::optional<uint64_t> complete_length;
  /// FTP: the file's size and time as the first attempt saw them (-1 where
  /// the server did not say).
  int64_t file_size = -1;
  int64_t file_time = -1;
};

/// What an attempt asks for, the one description of it: the transport's
/// request is made from it (RequestFor), and what the attempt saw is read
/// against it (AttemptRecord).
struct AttemptPlan {
  /// The hop of the request it is for: its URL, its origin, and its host
  /// as messages show it (Target::shown_host).
  Target hop;
  bool http = true;
  /// The proxy it goes through, as chosen (ChooseProxy), ASCII; empty for
  /// none.
  std::string proxy;
  /// The user and password to send, where they go to this hop.
  std::optional<std::pair<std::string, std::string>> credentials;
  /// A later attempt at the body: what it asks for.
  std::optional<ResumePlan> resume;
  BodySoFar body;
};

/// Throws the WebException for `facts`, naming the client as `limits`
/// has it.
[[noreturn]] void Fail(FailureFacts facts, const RequestLimits& limits);

/// One attempt, as the transport's listener.
class Attempt final : public AttemptListener {
 public:
  /// `limits`, `intake` and `clock` must outlive the attempt.
  Attempt(AttemptPlan plan, const RequestLimits& limits, BodyIntake& intake,
          Clock& clock);

  Intake OnHeadLine(std::string_view line) override;
  Intake OnBody(std::string_view piece, const AttemptInfo& info) override;
  bool OnTick(const AttemptInfo& info) override;
  std::chrono::milliseconds UntilDeadline() const override;

  /// Whether the response whose body is wanted has begun: for HTTP, a
  /// final status below 400 whose head is complete, and which is not a
  /// redirect to follow; for any protocol, a first piece of body.
  bool body_begun() const { return body_begun_; }
  /// Whether the last piece was refused until someone reads.
  bool paused() const { return paused_; }
  void set_unpaused() { paused_ = false; }
  const ResponseHead& head() const { return head_; }
  /// FTP, on a later attempt: another file stands at the address.
  bool file_changed() const { return file_changed_; }
  /// What later attempts are to know of the body.
  const BodySoFar& body() const { return plan_.body; }

  /// What the attempt has seen so far.
  AttemptRecord Record() const;
  /// Its end, as the transport reported it: the record, with what the
  /// report adds, and the failure classified.
  AttemptEnd End(const AttemptReport& report) const;

 private:
  // How long until the limit that applies now runs out: the wait for a
  // response, or once one has begun, for more of it.
  Clock::TimePoint::duration Left() const;
  void HeadComplete();
  // Takes the body from its first byte (again, after a cut, when the
  // server sent it whole). `info` is what the transport knew at the body's
  // first bytes: FTP's file size and time; an HTTP body begins at its head
  // and needs none of it.
  void BeginBody(const AttemptInfo& info);
  // FTP, on a later attempt: whether the file is the one the first attempt
  // began, by its size and modification time.
  bool SameFile(const AttemptInfo& info) const;
  [[noreturn]] void ThrowBadCoding() const;

  AttemptPlan plan_;
  const RequestLimits& limits_;
  BodyIntake& intake_;
  Clock& clock_;
  ResponseHead head_;
  bool head_judged_ = false;
  bool discard_ = false;
  bool body_begun_ = false;
  bool sized_ = false;
  bool paused_ = false;
  bool started_ = false;
  bool file_changed_ = false;
  std::string last_reply_;
  std::optional<FailureFacts> timed_out_;
  Clock::TimePoint start_;
  Clock::TimePoint last_data_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_ATTEMPT_H_
