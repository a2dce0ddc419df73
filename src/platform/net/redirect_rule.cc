#include "platform/net/redirect_rule.h"

#include "platform/net/url.h"

namespace System::Net {

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 ||
         status == 308;
}

bool CredentialsGoTo(const Origin& hop,
                     const std::optional<Origin>& credentials_origin) {
  return credentials_origin.has_value() && hop == *credentials_origin;
}

RedirectDecision DecideRedirect(
    const Origin& from, const Target& to,
    const std::optional<Origin>& credentials_origin) {
  RedirectDecision decision;
  // A server must not point the request at a local file or another protocol.
  if (to.origin.scheme != "http" && to.origin.scheme != "https") {
    decision.refusal = "Refused to follow a redirect to " +
                       QuoteAddress(to.url) +
                       ": only http and https redirects are followed.";
    return decision;
  }
  // A secured request handed to anyone on the path.
  if (from.scheme == "https" && to.origin.scheme == "http") {
    decision.refusal = "Refused to follow a redirect from https down to " +
                       QuoteAddress(to.url) + ".";
    return decision;
  }
  decision.follow = true;
  decision.send_credentials = CredentialsGoTo(to.origin, credentials_origin);
  return decision;
}

}  // namespace System::Net
