#include "platform/http/redirect_rule.h"

#include "platform/address/url.h"
#include "platform/failure/message.h"

namespace System::Net {

bool CredentialsGoTo(const Origin& hop,
                     const std::optional<Origin>& credentials_origin) {
  return credentials_origin.has_value() && hop == *credentials_origin;
}

namespace {

std::string Refusal(FailureFacts::Kind kind, const Target& to) {
  FailureFacts facts;
  facts.kind = kind;
  facts.detail = to.url;
  return DescribeFailure(facts);
}

}  // namespace

RedirectDecision DecideRedirect(
    const Origin& from, const Target& to,
    const std::optional<Origin>& credentials_origin) {
  RedirectDecision decision;
  // A server must not point the request at a local file or another protocol.
  if (to.origin.scheme != "http" && to.origin.scheme != "https") {
    decision.refusal = Refusal(FailureFacts::Kind::kRedirectScheme, to);
    return decision;
  }
  // A secured request handed to anyone on the path.
  if (from.scheme == "https" && to.origin.scheme == "http") {
    decision.refusal = Refusal(FailureFacts::Kind::kRedirectDowngrade, to);
    return decision;
  }
  decision.follow = true;
  decision.send_credentials = CredentialsGoTo(to.origin, credentials_origin);
  return decision;
}

}  // namespace System::Net
