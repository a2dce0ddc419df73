#include "platform/fetch/attempt.h"

#include <cctype>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/failure/message.h"
#include "platform/text/ascii.h"

namespace System::Net {

void Fail(FailureFacts facts, const RequestLimits& limits) {
  facts.client = limits.client;
  throw WebException(DescribeFailure(facts));
}

Attempt::Attempt(AttemptPlan plan, const RequestLimits& limits,
                 BodyIntake& intake, Clock& clock)
    : plan_(std::move(plan)),
      limits_(limits),
      intake_(intake),
      clock_(clock),
      start_(clock.Now()) {}

Intake Attempt::OnHeadLine(std::string_view line) {
  if (!plan_.http) {
    if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0]))) {
      last_reply_ = std::string(line);
    }
    return Intake::kTaken;
  }
  // Once a chunked body has begun, header lines are its trailers: they say
  // nothing about a body already framed and decoded, and a line among them
  // that looks like a status line begins no new response. (A proxy's
  // answer to CONNECT is a head of its own, with no body, before the
  // server's.)
  if (head_judged_ && body_begun_ && head_.chunked) return Intake::kTaken;
  if (Text::StartsWithIgnoreCase(line, "http/")) {
    // A new response begins.
    head_judged_ = false;
    discard_ = false;
  }
  ReadHeaderLine(line, head_);
  // Trailers after a chunked body end with a blank line too: a head is
  // judged once.
  if (line.empty() && head_.status >= 200 && !head_judged_) {
    head_judged_ = true;
    HeadComplete();
    // A redirect to follow is followed on its head: its body is not
    // wanted, and a server may never end it.
    if (discard_) return Intake::kStop;
  }
  return Intake::kTaken;
}

void Attempt::HeadComplete() {
  started_ = true;
  last_data_ = clock_.Now();
  if (!FramedSoundly(head_)) {
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kBadLength;
    facts.host = plan_.hop.shown_host;
    Fail(facts, limits_);
  }
  if (const std::optional<ResumePlan>& resume = plan_.resume) {
    // A challenge that libcurl answers itself, with the credentials it was
    // given, is not the answer yet; if it is final, it fails as any error
    // status does.
    if (head_.status == 401 || head_.status == 407) return;
    // The answer to a request for the rest of the body, or for the whole
    // of it again.
    BodySoFar& body = plan_.body;
    switch (JudgeResumeAnswer(head_, *resume, body.complete_length)) {
      case ResumeAnswer::kContinues:
        if (!body.complete_length && head_.content_range) {
          body.complete_length = head_.content_range->complete;
        }
        body_begun_ = true;
        return;
      case ResumeAnswer::kWhole:
        BeginBody(AttemptInfo());
        return;
      case ResumeAnswer::kRefused: {
        FailureFacts facts;
        facts.kind = FailureFacts::Kind::kResumeRefused;
        facts.host = plan_.hop.shown_host;
        facts.status = head_.status;
        facts.reason = head_.reason;
        facts.received = static_cast<int64_t>(resume->offset);
        if (head_.content_range) {
          const ContentRange& range = *head_.content_range;
          facts.detail = std::to_string(range.first) + "-" +
                         std::to_string(range.last) + "/" +
                         (range.complete ? std::to_string(*range.complete)
                                         : std::string("*"));
        }
        Fail(facts, limits_);
      }
    }
  }
  // A redirect that will be followed: its body is of no interest.
  discard_ = IsRedirectStatus(head_.status) && head_.has_location;
  // An error status may yet be answered by libcurl itself (a 401 with
  // credentials to give); its body, if it comes, says it was final.
  if (head_.status < 400 && !discard_) BeginBody(AttemptInfo());
}

void Attempt::BeginBody(const AttemptInfo& info) {
  body_begun_ = true;
  BodySoFar& body = plan_.body;
  body.head = head_;
  body.complete_length.reset();
  if (plan_.http) {
    if (head_.status == 200) body.complete_length = head_.content_length;
  } else {
    // FTP begins a body at its first bytes, when the transport knows the
    // file's size and time.
    if (info.content_length >= 0) {
      body.complete_length = static_cast<uint64_t>(info.content_length);
    }
    body.file_size = info.content_length;
    body.file_time = info.file_time;
  }
  if (intake_.Begin(plan_.http ? head_.codings : std::string()) ==
      BodyIntake::Result::kBadCoding) {
    // Before any of the body: the coding is one not known, the body may
    // be fine.
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kUnknownCoding;
    facts.host = plan_.hop.shown_host;
    facts.coding = intake_.failed_coding();
    Fail(facts, limits_);
  }
}

bool Attempt::SameFile(const AttemptInfo& info) const {
  const BodySoFar& body = plan_.body;
  // A resumed download's length is what is left after the offset.
  const int64_t size =
      info.content_length < 0
          ? -1
          : info.content_length + static_cast<int64_t>(plan_.resume->offset);
  return size == body.file_size && info.file_time == body.file_time &&
         body.file_time >= 0 && body.file_size >= 0;
}

void Attempt::ThrowBadCoding() const {
  FailureFacts facts;
  facts.kind = FailureFacts::Kind::kBadCoding;
  facts.host = plan_.hop.shown_host;
  facts.coding = intake_.failed_coding();
  Fail(facts, limits_);
}

Intake Attempt::OnBody(std::string_view piece, const AttemptInfo& info) {
  started_ = true;
  last_data_ = clock_.Now();
  // The body of an error is not wanted: stop receiving it.
  if (plan_.http && head_.status >= 400) return Intake::kStop;
  if (discard_) return Intake::kTaken;
  if (!body_begun_) {
    // FTP: the file's first bytes (an HTTP body begins with its head). A
    // later attempt goes on only with the same file; otherwise the body
    // starts over.
    const bool goes_on = !plan_.http && plan_.resume && plan_.resume->range;
    if (goes_on && !SameFile(info)) {
      file_changed_ = true;
      return Intake::kStop;
    }
    if (goes_on) {
      body_begun_ = true;
    } else {
      BeginBody(info);
    }
  }
  if (!sized_) {
    sized_ = true;
    // A length known up front and past the limit fails before any of it
    // is taken.
    if (info.content_length > 0) {
      intake_.CheckLength(static_cast<uint64_t>(info.content_length));
    }
  }
  switch (intake_.Take(piece)) {
    case BodyIntake::Result::kTaken:
      return Intake::kTaken;
    case BodyIntake::Result::kPause:
      paused_ = true;
      return Intake::kPause;
    case BodyIntake::Result::kBadCoding:
      break;
  }
  ThrowBadCoding();
}

Clock::TimePoint::duration Attempt::Left() const {
  const Clock::TimePoint now = clock_.Now();
  return started_ ? limits_.read_write_timeout - (now - last_data_)
                  : limits_.timeout - (now - start_);
}

bool Attempt::OnTick(const AttemptInfo& info) {
  if (Left() > Clock::TimePoint::duration::zero()) return true;
  const AttemptRecord seen = Record();
  if (started_) {
    timed_out_ = StallFacts(seen, limits_.read_write_timeout);
  } else {
    timed_out_ = NoResponseFacts(seen, info.connected);
  }
  CountBody(seen, *timed_out_);
  return false;
}

std::chrono::milliseconds Attempt::UntilDeadline() const {
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(Left()),
                  std::chrono::milliseconds(0));
}

AttemptRecord Attempt::Record() const {
  AttemptRecord seen;
  seen.http = plan_.http;
  seen.https = plan_.hop.origin.scheme == "https";
  seen.host = plan_.hop.shown_host;
  seen.port = plan_.hop.origin.port;
  if (!plan_.proxy.empty()) seen.proxy = ProxyEndpointOf(plan_.proxy);
  seen.started = started_;
  seen.head = head_;
  seen.body_begun = body_begun_ || plan_.resume.has_value();
  seen.later = plan_.resume.has_value();
  if (plan_.resume || body_begun_) {
    const BodySoFar& body = plan_.body;
    seen.body_taken = static_cast<int64_t>(intake_.taken());
    seen.body_length =
        body.complete_length ? static_cast<int64_t>(*body.complete_length) : -1;
  }
  if (intake_.taken() > 0 && !intake_.Finished()) {
    seen.unfinished_coding = intake_.failed_coding();
    if (seen.unfinished_coding.empty()) seen.unfinished_coding = "content";
  }
  seen.ftp_reply = last_reply_;
  seen.file_changed = file_changed_;
  seen.timeout = limits_.timeout;
  return seen;
}

AttemptEnd Attempt::End(const AttemptReport& report) const {
  AttemptEnd end;
  end.seen = Record();
  end.seen.close_notify = report.close_notify;
  end.timed_out = timed_out_;
  if (report.outcome != Outcome::kOk && report.outcome != Outcome::kStopped) {
    end.failure = ClassifyFailure(report, end.seen);
  }
  end.where = WhereFacts(report, end.seen);
  return end;
}

}  // namespace System::Net
