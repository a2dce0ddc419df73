#include "platform/fetch/fetch_session.h"

#include <utility>

#include "platform/base/exceptions.h"
#include "platform/codings/content_decoder.h"
#include "platform/fetch/classify_failure.h"
#include "platform/http/redirect_rule.h"

namespace System::Net {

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

AttemptRequest RequestFor(const AttemptPlan& plan,
                          const FetchSettings& settings) {
  AttemptRequest request;
  request.url = plan.hop.url;
  request.http = plan.http;
  if (plan.credentials) {
    request.send_user = true;
    request.user = plan.credentials->first;
    request.password = plan.credentials->second;
  }
  request.proxy = plan.proxy;
  request.user_agent = settings.user_agent;
  if (plan.http) {
    request.accept_encoding = std::string(IO::Compression::kAcceptedCodings);
  }
  // A later attempt at a body asks for the rest of it where it may.
  if (plan.resume && plan.resume->range) {
    request.range_from = plan.resume->offset;
    request.if_range = plan.resume->if_range;
  }
  request.connect_timeout = settings.limits.timeout;
  request.trust = settings.trust;
  // The host in the form a certificate names it: ASCII (as the address's
  // host is), and an IPv6 address without its brackets.
  std::string tls_host = plan.hop.origin.host;
  if (tls_host.size() > 2 && tls_host.front() == '[' &&
      tls_host.back() == ']') {
    tls_host = tls_host.substr(1, tls_host.size() - 2);
  }
  request.tls_host = std::move(tls_host);
  return request;
}

void FetchSession::BeginAttempt() {
  AttemptPlan plan;
  plan.hop = hop_;
  plan.http = http_;
  if (send_credentials_) {
    plan.credentials.emplace(first_.user, first_.password);
  }
  // The proxy is chosen here, by libcurl's rules, so that a failure can
  // name the proxy when it was the proxy that failed.
  if (const std::optional<std::string> proxy = ChooseProxy(
          hop_.origin.scheme, hop_.origin.host, settings_.getenv,
          settings_.system_proxy ? &*settings_.system_proxy : nullptr)) {
    plan.proxy = AsciiProxy(*proxy);
  }
  plan.resume = resume_;
  if (attempt_) plan.body = attempt_->body();
  const AttemptRequest request = RequestFor(plan, settings_);
  attempt_ = std::make_unique<Attempt>(std::move(plan), settings_.limits,
                                       intake_, clock_);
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
        Fail(verdict.facts, settings_.limits);
    }
  }
}

AttemptVerdict FetchSession::Judge(const AttemptReport& report) const {
  // A peer that could not be verified, trust that could not be loaded, or
  // a handshake that OpenSSL gave up on when a certificate of the trust
  // would not open: where the trust itself cannot work, that is what the
  // message says.
  const bool verifying = report.outcome == Outcome::kCertificate ||
                         report.outcome == Outcome::kTrustUnreadable;
  if (hop_.origin.scheme == "https" &&
      (verifying || report.outcome == Outcome::kTlsHandshake)) {
    const std::optional<TrustProblem> problem =
        DiagnoseTrust(settings_.trust, settings_.trust_from_environment);
    if (problem &&
        (verifying || problem->kind == TrustProblem::Kind::kUnreadable)) {
      return {AttemptVerdict::Kind::kFailed, TrustFailure(*problem)};
    }
  }
  return JudgeAttemptEnd(attempt_->End(report));
}

void FetchSession::FollowRedirect(const std::string& location, long status) {
  Target next;
  if (location.empty() || !ParseTarget(location, next)) {
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kBadRedirect;
    facts.status = status;
    Fail(facts, settings_.limits);
  }
  if (redirects_ == kMaxRedirects) {
    FailureFacts facts;
    facts.kind = FailureFacts::Kind::kTooManyRedirects;
    facts.received = kMaxRedirects;
    Fail(facts, settings_.limits);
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
    Fail(cut, settings_.limits);
  }
  if (wait->count() > 0) clock_.Wait(*wait);
  // The rest, under the validators of the response whose body this is;
  // or, FTP, the rest of the same file.
  const BodySoFar& body = attempt_->body();
  if (http_) {
    resume_ = PlanResume(body.head, intake_.taken());
  } else {
    ResumePlan plan;
    plan.range = intake_.taken() > 0 && body.file_size >= 0 &&
                 body.file_time >= 0 && !attempt_->file_changed();
    plan.offset = plan.range ? intake_.taken() : 0;
    resume_ = plan;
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
