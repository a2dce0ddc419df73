// Which redirect may be followed, and where the user's credentials may go.
// A pure policy: the request applies it, hop by hop.
#ifndef URLCAT_PLATFORM_HTTP_REDIRECT_RULE_H_
#define URLCAT_PLATFORM_HTTP_REDIRECT_RULE_H_

#include <optional>
#include <string>

#include "platform/address/url.h"
#include "platform/http/response_head.h"

namespace System::Net {

/// The most redirects one request follows.
inline constexpr int kMaxRedirects = 20;

/// Whether the user's credentials go to a hop at `hop`: only when the user
/// gave some, for exactly that origin.
bool CredentialsGoTo(const Origin& hop,
                     const std::optional<Origin>& credentials_origin);

/// What to do with one redirect.
struct RedirectDecision {
  /// False: the redirect is refused, and `refusal` is the request failure's
  /// message (one line, the address redacted and escaped).
  bool follow = false;
  std::string refusal;
  /// Whether the user's credentials go along to the next hop. Credentials
  /// that the Location itself carries are never sent.
  bool send_credentials = false;
};

/// Decides a redirect from the hop at `from` to `to` (the Location, parsed,
/// its own credentials already split off). Only http and https are
/// followed, and never from https down to http. `credentials_origin` is the
/// origin the user's credentials were given for, if any.
RedirectDecision DecideRedirect(
    const Origin& from, const Target& to,
    const std::optional<Origin>& credentials_origin);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_HTTP_REDIRECT_RULE_H_
