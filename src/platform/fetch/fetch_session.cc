#include "platform/fetch/fetch_session.h"

#include <cctype>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/codings/content_decoder.h"
#include "platform/failure/message.h"
#include "platform/fetch/classify_failure.h"
#include "platform/fetch/redirect_rule.h"
#include "platform/text/ascii.h"

namespace System::Net {

// One attempt: a request, and what it hears until its end. It judges each
// head as it completes (a redirect's body is not wanted; an answer to a
// request for the rest must continue the body) and keeps the time limits.
class FetchSession::Attempt final : public AttemptListener {
 public:
  Attempt(FetchSession& session, std::optional<ProxyEndpoint> proxy)
      : session_(session),
        proxy_(std::move(proxy)),
        start_(session.clock_.Now()) {}

  Intake OnHeadLine(std::string_view line) override;
  Intake OnBody(std::string_view piece) override;
  bool OnTick() override;
  std::chrono::milliseconds UntilDeadline() const override;

  /// Whether the response whose body is wanted has begun: for HTTP, a
  /// final status below 400 whose head is complete, and which is not a
  /// redirect to follow; for any protocol, a first piece of body.
  bool body_begun() const { return body_begun_; }
  bool paused() const { return paused_; }
  void set_unpaused() { paused_ = false; }
  const ResponseHead& head() const { return head_; }
  const std::string& last_reply() const { return last_reply_; }
  bool file_changed() const { return file_changed_; }
  const std::optional<FailureFacts>& timed_out() const { return timed_out_; }

  /// What the attempt saw, for ClassifyFailure.
  AttemptSight Sight() const;

 private:
  // How long until the limit that applies now runs out: the wait for a
  // response, or once one has begun, for more of it.
  Clock::TimePoint::duration Left() const;
  void HeadComplete();
  // Takes the body from its first byte (again, after a cut, when the
  // server sent it whole).
  void BeginBody();
  // FTP, on a later attempt: whether the file is the one the first attempt
  // began, by its size and modification time.
  bool SameFile() const;
  [[noreturn]] void ThrowBadCoding() const;

  FetchSession& session_;
  const std::optional<ProxyEndpoint> proxy_;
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

Intake FetchSession::Attempt::OnHeadLine(std::string_view line) {
  if (!session_.http_) {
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

void FetchSession::Attempt::HeadComplete() {
  started_ = true;
  last_data_ = session_.clock_.Now();
  if (!FramedSoundly(head_)) {
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kBadLength;
    facts.host = session_.hop_.host;
    session_.Fail(facts);
  }
  if (const std::optional<ResumePlan>& plan = session_.plan_) {
    // A challenge that libcurl answers itself, with the credentials it was
    // given, is not the answer yet; if it is final, it fails as any error
    // status does.
    if (head_.status == 401 || head_.status == 407) return;
    // The answer to a request for the rest of the body, or for the whole
    // of it again.
    switch (JudgeResumeAnswer(head_, *plan, session_.complete_length_)) {
      case ResumeAnswer::kContinues:
        if (!session_.complete_length_ && head_.content_range) {
          session_.complete_length_ = head_.content_range->complete;
        }
        body_begun_ = true;
        return;
      case ResumeAnswer::kWhole:
        BeginBody();
        return;
      case ResumeAnswer::kRefused: {
        FailureFacts facts;
        facts.kind = FailureFacts::Kind::kResumeRefused;
        facts.host = session_.hop_.host;
        facts.status = head_.status;
        facts.reason = head_.reason;
        facts.received = static_cast<int64_t>(plan->offset);
        if (head_.content_range) {
          const ContentRange& range = *head_.content_range;
          facts.detail = std::to_string(range.first) + "-" +
                         std::to_string(range.last) + "/" +
                         (range.complete ? std::to_string(*range.complete)
                                         : std::string("*"));
        }
        session_.Fail(facts);
      }
    }
  }
  // A redirect that will be followed: its body is of no interest.
  discard_ = IsRedirectStatus(head_.status) && head_.has_location;
  // An error status may yet be answered by libcurl itself (a 401 with
  // credentials to give); its body, if it comes, says it was final.
  if (head_.status < 400 && !discard_) BeginBody();
}

void FetchSession::Attempt::BeginBody() {
  FetchSession& s = session_;
  body_begun_ = true;
  s.body_head_ = head_;
  s.complete_length_.reset();
  if (s.http_) {
    if (head_.status == 200) s.complete_length_ = head_.content_length;
  } else {
    const AttemptInfo info = s.transport_.Info();
    if (info.content_length >= 0) {
      s.complete_length_ = static_cast<uint64_t>(info.content_length);
    }
    s.file_size_ = info.content_length;
    s.file_time_ = info.file_time;
  }
  if (s.intake_.Begin(s.http_ ? head_.codings : std::string()) ==
      BodyIntake::Result::kBadCoding) {
    // Before any of the body: the coding is one not known, the body may
    // be fine.
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kUnknownCoding;
    facts.host = s.hop_.host;
    facts.coding = s.intake_.failed_coding();
    session_.Fail(facts);
  }
}

bool FetchSession::Attempt::SameFile() const {
  const AttemptInfo info = session_.transport_.Info();
  // A resumed download's length is what is left after the offset.
  const int64_t size =
      info.content_length < 0
          ? -1
          : info.content_length + static_cast<int64_t>(session_.plan_->offset);
  return size == session_.file_size_ && info.file_time == session_.file_time_ &&
         session_.file_time_ >= 0 && session_.file_size_ >= 0;
}

void FetchSession::Attempt::ThrowBadCoding() const {
  FailureFacts facts;
  facts.kind = FailureFacts::Kind::kBadCoding;
  facts.host = session_.hop_.host;
  facts.coding = session_.intake_.failed_coding();
  session_.Fail(facts);
}

Intake FetchSession::Attempt::OnBody(std::string_view piece) {
  FetchSession& s = session_;
  started_ = true;
  last_data_ = s.clock_.Now();
  // The body of an error is not wanted: stop receiving it.
  if (s.http_ && head_.status >= 400) return Intake::kStop;
  if (discard_) return Intake::kTaken;
  if (!body_begun_) {
    // FTP: the file's first bytes (an HTTP body begins with its head). A
    // later attempt goes on only with the same file; otherwise the body
    // starts over.
    const bool goes_on = !s.http_ && s.plan_ && s.plan_->range;
    if (goes_on && !SameFile()) {
      file_changed_ = true;
      return Intake::kStop;
    }
    if (goes_on) {
      body_begun_ = true;
    } else {
      BeginBody();
    }
  }
  if (!sized_) {
    sized_ = true;
    // A length known up front and past the limit fails before any of it
    // is taken.
    const int64_t length = s.transport_.Info().content_length;
    if (length > 0) s.intake_.CheckLength(static_cast<uint64_t>(length));
  }
  switch (s.intake_.Take(piece)) {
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

Clock::TimePoint::duration FetchSession::Attempt::Left() const {
  const RequestLimits& limits = session_.settings_.limits;
  const Clock::TimePoint now = session_.clock_.Now();
  return started_ ? limits.read_write_timeout - (now - last_data_)
                  : limits.timeout - (now - start_);
}

bool FetchSession::Attempt::OnTick() {
  if (Left() > Clock::TimePoint::duration::zero()) return true;
  const RequestLimits& limits = session_.settings_.limits;
  const AttemptSight sight = Sight();
  if (started_) {
    timed_out_ = StallFacts(sight, limits.read_write_timeout);
  } else {
    timed_out_ = NoResponseFacts(sight, session_.transport_.Info().connected);
  }
  CountBody(sight, *timed_out_);
  return false;
}

std::chrono::milliseconds FetchSession::Attempt::UntilDeadline() const {
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(Left()),
                  std::chrono::milliseconds(0));
}

AttemptSight FetchSession::Attempt::Sight() const {
  const FetchSession& s = session_;
  AttemptSight sight;
  sight.http = s.http_;
  sight.https = s.hop_.origin.scheme == "https";
  sight.host = s.hop_.host;
  sight.port = s.hop_.origin.port;
  sight.proxy = proxy_;
  sight.started = started_;
  sight.head = head_;
  sight.timeout = s.settings_.limits.timeout;
  if (s.plan_ || body_begun_) {
    sight.body_taken = static_cast<int64_t>(s.intake_.taken());
    sight.body_length =
        s.complete_length_ ? static_cast<int64_t>(*s.complete_length_) : -1;
  }
  return sight;
}

FetchSession::FetchSession(Target first, FetchSettings settings,
                           Transport& transport, Clock& clock)
    : settings_(std::move(settings)),
      transport_(transport),
      clock_(clock),
      first_(std::move(first)),
      http_(first_.origin.scheme != "ftp"),
      hop_(first_),
      intake_(settings_.limits),
      budget_(settings_.limits.first_retry_wait) {
  if (first_.has_user) credentials_origin_ = first_.origin;
  send_credentials_ = CredentialsGoTo(hop_.origin, credentials_origin_);
}

FetchSession::~FetchSession() { transport_.Abandon(); }

void FetchSession::BeginAttempt() {
  AttemptRequest request;
  request.url = hop_.url;
  request.http = http_;
  request.send_user = send_credentials_;
  if (send_credentials_) {
    request.user = first_.user;
    request.password = first_.password;
  }
  // The proxy is chosen here, by libcurl's rules, so that a failure can
  // name the proxy when it was the proxy that failed.
  const std::optional<std::string> proxy =
      ChooseProxy(hop_.origin.scheme, hop_.host, settings_.getenv,
                  settings_.system_proxy ? &*settings_.system_proxy : nullptr);
  if (proxy) request.proxy = *proxy;
  request.user_agent = settings_.user_agent;
  if (http_) {
    request.accept_encoding = std::string(IO::Compression::kAcceptedCodings);
  }
  // A later attempt at a body asks for the rest of it where it may.
  if (plan_ && plan_->range) {
    request.range_from = plan_->offset;
    request.if_range = plan_->if_range;
  }
  request.connect_timeout = settings_.limits.timeout;
  request.trust = settings_.trust;
  // The host in the form a certificate names it: ASCII, and an IPv6
  // address without its brackets.
  std::string tls_host = ToAsciiHost(hop_.host);
  if (tls_host.size() > 2 && tls_host.front() == '[' &&
      tls_host.back() == ']') {
    tls_host = tls_host.substr(1, tls_host.size() - 2);
  }
  request.tls_host = std::move(tls_host);
  attempt_ = std::make_unique<Attempt>(
      *this, proxy ? std::optional(ProxyEndpointOf(*proxy)) : std::nullopt);
  transport_.Begin(request, *attempt_);
}

bool FetchSession::Run(const std::function<bool()>& enough) {
  for (;;) {
    const std::optional<AttemptReport> report = transport_.Run(enough);
    if (!report) return true;
    const AttemptVerdict verdict = Judge(*report);
    switch (verdict.kind) {
      case AttemptVerdict::Kind::kWhole:
        ended_ = true;
        return false;
      case AttemptVerdict::Kind::kRedirect:
        // Followed on its head, before libcurl has worked out where it
        // leads (CURLINFO_REDIRECT_URL): resolved here the same way.
        FollowRedirect(ResolveLocation(hop_.url, attempt_->head().location),
                       attempt_->head().status);
        BeginAttempt();
        break;
      case AttemptVerdict::Kind::kCut:
        NextAttempt(verdict.facts);
        break;
      case AttemptVerdict::Kind::kFailed:
        Fail(verdict.facts);
    }
  }
}

void FetchSession::Fail(FailureFacts facts) const {
  facts.client = settings_.limits.client;
  throw WebException(DescribeFailure(facts));
}

AttemptVerdict FetchSession::Judge(const AttemptReport& report) const {
  const Attempt& attempt = *attempt_;
  AttemptSight sight = attempt.Sight();
  sight.close_notify = report.close_notify;
  // A peer that could not be verified, trust that could not be loaded, or
  // a handshake that OpenSSL gave up on when a certificate of the trust
  // would not open: where the trust itself cannot work, that is what the
  // message says.
  const bool verifying = report.outcome == Outcome::kCertificate ||
                         report.outcome == Outcome::kTrustUnreadable;
  if (sight.https && (verifying || report.outcome == Outcome::kTlsHandshake)) {
    const std::optional<TrustProblem> problem =
        DiagnoseTrust(settings_.trust, settings_.trust_from_environment);
    if (problem &&
        (verifying || problem->kind == TrustProblem::Kind::kUnreadable)) {
      return {AttemptVerdict::Kind::kFailed, TrustFailure(*problem)};
    }
  }
  AttemptEnd end;
  end.http = http_;
  end.body_begun = attempt.body_begun() || plan_.has_value();
  end.later = plan_.has_value();
  end.timed_out = attempt.timed_out();
  if (report.outcome != Outcome::kOk && report.outcome != Outcome::kStopped) {
    end.failure = ClassifyFailure(report, sight);
  }
  end.where = WhereFacts(report, sight);
  end.file_changed = attempt.file_changed();
  end.ftp_reply = attempt.last_reply();
  end.status = attempt.head().status;
  end.reason = attempt.head().reason;
  end.has_location = attempt.head().has_location;
  end.tls_cut =
      http_ && CutByTlsEnd(attempt.head(), sight.https, report.close_notify);
  if (intake_.taken() > 0 && !intake_.Finished()) {
    end.unfinished_coding = intake_.failed_coding();
    if (end.unfinished_coding.empty()) end.unfinished_coding = "content";
  }
  return JudgeAttemptEnd(end);
}

void FetchSession::FollowRedirect(const std::string& location, long status) {
  Target next;
  if (location.empty() || !ParseTarget(location, next)) {
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kBadRedirect;
    facts.status = status;
    Fail(facts);
  }
  if (redirects_ == kMaxRedirects) {
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kTooManyRedirects;
    facts.received = kMaxRedirects;
    Fail(facts);
  }
  const RedirectDecision decision =
      DecideRedirect(hop_.origin, next, credentials_origin_);
  if (!decision.follow) throw WebException(decision.refusal);
  send_credentials_ = decision.send_credentials;
  hop_ = std::move(next);
  ++redirects_;
}

void FetchSession::NextAttempt(FailureFacts cut) {
  const std::optional<std::chrono::milliseconds> wait =
      budget_.AfterCut(intake_.taken());
  if (!wait) {
    cut.attempts = budget_.attempts();
    Fail(cut);
  }
  if (wait->count() > 0) clock_.Wait(*wait);
  // The rest, under the validators of the response whose body this is;
  // or, FTP, the rest of the same file.
  if (http_) {
    plan_ = PlanResume(body_head_, intake_.taken());
  } else {
    ResumePlan plan;
    plan.range = intake_.taken() > 0 && file_size_ >= 0 && file_time_ >= 0 &&
                 !attempt_->file_changed();
    plan.offset = plan.range ? intake_.taken() : 0;
    plan_ = plan;
  }
  BeginAttempt();
}

void FetchSession::Start() {
  BeginAttempt();
  Run([this] { return attempt_->body_begun(); });
}

bool FetchSession::Read(IO::ByteSink& reader) {
  if (closed_) throw IO::IOException("Cannot read from a closed stream.");
  struct Attached {
    BodyIntake& intake;
    Attached(BodyIntake& i, IO::ByteSink& reader) : intake(i) {
      intake.Attach(&reader);
    }
    ~Attached() { intake.Attach(nullptr); }
  } attached(intake_, reader);
  if (intake_.HandOverHeld()) return true;
  if (ended_) return false;
  const uint64_t before = intake_.pieces();
  if (attempt_->paused()) {
    // The transport hands over the piece it kept, from within this call or
    // in the next round.
    attempt_->set_unpaused();
    transport_.Resume();
    if (intake_.pieces() > before) return true;
  }
  Run([&] { return intake_.pieces() > before; });
  return intake_.pieces() > before;
}

void FetchSession::Close() {
  transport_.Abandon();
  closed_ = true;
}

}  // namespace System::Net
