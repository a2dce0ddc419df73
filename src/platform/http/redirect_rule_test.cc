#include "platform/http/redirect_rule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace System::Net {
namespace {

Origin At(std::string scheme, std::string host, std::string port) {
  return {std::move(scheme), std::move(host), std::move(port)};
}

// The Location, as the request parses it: its own credentials split off.
Target To(std::string url, Origin origin, bool has_user = false) {
  Target target;
  target.url = std::move(url);
  target.origin = std::move(origin);
  if (has_user) {
    target.has_user = true;
    target.user = "evil";
    target.password = "secret";
  }
  return target;
}

TEST(DecideRedirectTest, WhichHopsFollowAndWhereCredentialsGo) {
  const Origin user = At("http", "a.test", "80");
  const Origin secure = At("https", "a.test", "443");
  struct Case {
    const char* name;
    Origin from;
    Target to;
    std::optional<Origin> credentials;
    bool follow;
    std::string refusal;
    bool send_credentials;
  } cases[] = {
      {"http to https, another origin: no credentials", user,
       To("https://a.test/", secure), user, true, "", false},
      {"https to http is a downgrade", secure, To("http://a.test/", user),
       std::nullopt, false,
       "Refused to follow a redirect from https down to 'http://a.test/'.",
       false},
      {"https to https", secure,
       To("https://b.test/", At("https", "b.test", "443")), std::nullopt, true,
       "", false},
      {"to file:", user, To("file:///etc/passwd", At("file", "", "")), user,
       false,
       "Refused to follow a redirect to 'file:///etc/passwd': only http and "
       "https redirects are followed.",
       false},
      {"to gopher:", user, To("gopher://a.test/", At("gopher", "a.test", "70")),
       std::nullopt, false,
       "Refused to follow a redirect to 'gopher://a.test/': only http and "
       "https redirects are followed.",
       false},
      {"same origin keeps the credentials", user,
       To("http://a.test/next", user), user, true, "", true},
      {"same origin, no credentials given", user,
       To("http://a.test/next", user), std::nullopt, true, "", false},
      {"other host", user, To("http://b.test/", At("http", "b.test", "80")),
       user, true, "", false},
      {"other port", user,
       To("http://a.test:8080/", At("http", "a.test", "8080")), user, true, "",
       false},
      {"other scheme, same host and port", user,
       To("https://a.test:80/", At("https", "a.test", "80")), user, true, "",
       false},
      {"back to the user's origin from another", At("http", "b.test", "80"),
       To("http://a.test/", user), user, true, "", true},
      {"a Location with its own credentials, elsewhere", user,
       To("http://b.test/", At("http", "b.test", "80"), true), user, true, "",
       false},
      {"a Location with its own credentials, no user credentials", user,
       To("http://a.test/", user, true), std::nullopt, true, "", false},
      {"a refused address never shows a password", secure,
       To("http://x:secret@a.test/", user, true), std::nullopt, false,
       "Refused to follow a redirect from https down to "
       "'http://***@a.test/'.",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RedirectDecision decision =
        DecideRedirect(c.from, c.to, c.credentials);
    EXPECT_EQ(decision.follow, c.follow);
    EXPECT_EQ(decision.refusal, c.refusal);
    EXPECT_EQ(decision.send_credentials, c.send_credentials);
  }
}

}  // namespace
}  // namespace System::Net
