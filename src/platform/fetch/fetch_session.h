// One request's fetch, from the first attempt to the end of the body: the
// hops of its redirects, and the attempts at its body after cuts. Each
// attempt is an object of its own, which hears what the transport delivers;
// when one ends, JudgeAttemptEnd says what comes next. Time comes from the
// Clock it is handed, so that its tests run every wait without waiting.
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
#include "platform/fetch/attempt_end.h"
#include "platform/fetch/body_intake.h"
#include "platform/fetch/request_limits.h"
#include "platform/fetch/response_head.h"
#include "platform/fetch/resume.h"
#include "platform/fetch/transport.h"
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
  /// attempts make progress (AttemptBudget).
  bool Read(IO::ByteSink& reader) override;
  void Close() override;

 private:
  class Attempt;

  void BeginAttempt();
  // Lets attempts run until `enough` holds (true) or the body has ended
  // (false), following redirects and asking again after cuts.
  bool Run(const std::function<bool()>& enough);
  AttemptVerdict Judge(const AttemptReport& report) const;
  /// Throws the WebException for `facts`, naming the client where its
  /// words do.
  [[noreturn]] void Fail(FailureFacts facts) const;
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

  // The body across its attempts: where it goes, the head whose body it
  // is (a request for the rest is made under its validators), the whole
  // length as sent where known, and, FTP, the file's size and time as the
  // first attempt saw them (-1 where the server did not say).
  BodyIntake intake_;
  ResponseHead body_head_;
  std::optional<uint64_t> complete_length_;
  int64_t file_size_ = -1;
  int64_t file_time_ = -1;
  // The current attempt's request, when it is not the first at the body.
  std::optional<ResumePlan> plan_;
  AttemptBudget budget_;

  std::unique_ptr<Attempt> attempt_;
  bool ended_ = false;
  bool closed_ = false;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_FETCH_SESSION_H_
