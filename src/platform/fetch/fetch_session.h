// One request's fetch, from the first attempt to the end of the body: the
// hops of its redirects, and the attempts at its body after cuts. Each
// attempt is an Attempt of its own, which hears what the transport delivers
// and reports its end; JudgeAttemptEnd then says what comes next. Time comes
// from the Clock it is handed, so that its tests run every wait without
// waiting.
#ifndef URLCAT_PLATFORM_FETCH_FETCH_SESSION_H_
#define URLCAT_PLATFORM_FETCH_FETCH_SESSION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/address/proxy.h"
#include "platform/address/url.h"
#include "platform/base/clock.h"
#include "platform/fetch/attempt.h"
#include "platform/fetch/attempt_end.h"
#include "platform/fetch/body_intake.h"
#include "platform/fetch/request_limits.h"
#include "platform/fetch/transport.h"
#include "platform/http/response_head.h"
#include "platform/http/resume.h"
#include "platform/io/stream.h"
#include "platform/trust/trust.h"

namespace System::Net {

/// What a fetch is given besides its address.
struct FetchSettings {
  RequestLimits limits;
  std::string user_agent;  ///< none when empty
  /// Where trust lives (ChooseTrust); the transport's default where none.
  std::optional<Trust> trust;
  /// SSL_CERT_FILE or SSL_CERT_DIR named it.
  bool trust_from_environment = false;
  /// Where proxy settings are looked up (see ChooseProxy): the
  /// environment, and the system's own setting where there is one.
  GetEnvironment getenv;
  std::optional<ProxySetting> system_proxy;
};

/// The transport's request for the attempt `plan` describes.
AttemptRequest RequestFor(const AttemptPlan& plan,
                          const FetchSettings& settings);

/// A fetch over a transport, read as a stream.
class FetchSession final : public IO::Stream {
 public:
  /// `first` is the address requested; `transport` and `clock` must
  /// outlive the session.
  FetchSession(Target first, FetchSettings settings, Transport& transport,
               Clock& clock);
  ~FetchSession() override;
  FetchSession(const FetchSession&) = delete;
  FetchSession& operator=(const FetchSession&) = delete;

  /// Fetches up to the start of the final response's body (see
  /// WebRequest::GetResponse). Throws WebException for a failed request.
  void Start();

  /// The body, as IO::Stream has it; fetched on after cuts for as long as
  /// attempts make progress (RetryBudget).
  bool Read(IO::ByteSink& reader) override;
  void Close() override;

 private:
  void BeginAttempt();
  // Lets attempts run until `enough` holds (true) or the body has ended
  // (false), following redirects and asking again after cuts.
  bool Run(const std::function<bool()>& enough);
  AttemptVerdict Judge(const AttemptReport& report) const;
  void FollowRedirect(const std::string& location, long status);
  // After a cut: waits as the budget allows and begins the next attempt, or
  // throws the cut's failure when the attempts have run out.
  void NextAttempt(FailureFacts cut);

  FetchSettings settings_;
  Transport& transport_;
  Clock& clock_;
  const Target first_;
  const bool http_;
  Target hop_;
  std::optional<Origin> credentials_origin_;
  bool send_credentials_ = false;
  int redirects_ = 0;

  // Where the body goes, across its attempts.
  BodyIntake intake_;
  // The current attempt's request, when it is not the first at the body.
  std::optional<ResumePlan> resume_;
  RetryBudget budget_;

  std::unique_ptr<Attempt> attempt_;
  bool ended_ = false;
  bool closed_ = false;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_FETCH_SESSION_H_
