// The whole attempt loop over a scripted transport and a clock that only
// moves when told: cuts, the waits between attempts, the retry budget and
// the time limits, with no socket and no real waiting.
#include "platform/fetch/fetch_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/io/stream_reader.h"
#include "temp_dir.h"

namespace System::Net {
namespace {

using std::chrono::milliseconds;

// Time that passes only when the session waits or a script says so.
class FakeClock final : public Clock {
 public:
  TimePoint Now() override { return now_; }
  void Wait(milliseconds duration) override {
    waits.push_back(duration.count());
    now_ += duration;
  }
  void Pass(milliseconds duration) { now_ += duration; }

  std::vector<long> waits;  // in ms

 private:
  TimePoint now_;
};

// One attempt as the server and the connection play it.
struct Script {
  struct Step {
    enum Kind { kLine, kBody, kPass, kEnd } kind;
    std::string text;
    milliseconds pass{0};
    Outcome outcome = Outcome::kOk;
  };
  std::vector<Step> steps;
  AttemptInfo info;
  int os_error = 0;

  Script& Head(const std::string& head) {
    std::istringstream lines(head);
    for (std::string line; std::getline(lines, line);) {
      steps.push_back({Step::kLine, line});
    }
    steps.push_back({Step::kLine, ""});
    info.connected = true;
    return *this;
  }
  Script& Body(const std::string& piece) {
    steps.push_back({Step::kBody, piece});
    return *this;
  }
  Script& Pass(milliseconds duration) {
    steps.push_back({Step::kPass, "", duration});
    return *this;
  }
  Script& End(Outcome outcome = Outcome::kOk) {
    steps.push_back({Step::kEnd, "", milliseconds(0), outcome});
    return *this;
  }
};

// Plays one script per attempt (the last one again for any beyond), and
// keeps each attempt's request.
class ScriptedTransport final : public Transport {
 public:
  ScriptedTransport(FakeClock& clock, std::vector<Script> scripts)
      : clock_(clock), scripts_(std::move(scripts)) {}

  void Begin(const AttemptRequest& request,
             AttemptListener& listener) override {
    requests.push_back(request);
    listener_ = &listener;
    script_ = &scripts_[std::min(requests.size(), scripts_.size()) - 1];
    step_ = 0;
    downloaded_ = 0;
  }

  std::optional<AttemptReport> Run(
      const std::function<bool()>& enough) override {
    while (step_ < script_->steps.size()) {
      const Script::Step& step = script_->steps[step_];
      switch (step.kind) {
        case Script::Step::kLine:
          if (listener_->OnHeadLine(step.text) == Intake::kStop) {
            ++step_;
            heads_stopped.push_back(step.text);
            return Report(Outcome::kStopped);
          }
          break;
        case Script::Step::kBody:
          switch (listener_->OnBody(step.text, Info())) {
            case Intake::kTaken:
              downloaded_ += static_cast<int64_t>(step.text.size());
              break;
            case Intake::kPause:
              ADD_FAILURE() << "paused with a reader";
              return std::nullopt;
            case Intake::kStop:
              return Report(Outcome::kStopped);
          }
          break;
        case Script::Step::kPass:
          clock_.Pass(step.pass);
          if (!listener_->OnTick(Info())) return Report(Outcome::kStopped);
          deadlines.push_back(listener_->UntilDeadline().count());
          break;
        case Script::Step::kEnd:
          ++step_;
          return Report(step.outcome);
      }
      ++step_;
      if (enough()) return std::nullopt;
    }
    ADD_FAILURE() << "a script without an end";
    return Report(Outcome::kOther);
  }

  void Resume() override {}
  AttemptInfo Info() const {
    AttemptInfo info = script_->info;
    info.downloaded = downloaded_;
    return info;
  }
  void Abandon() override {}

  std::vector<AttemptRequest> requests;
  std::vector<std::string> heads_stopped;  // the line each stop came on
  std::vector<long> deadlines;             // after each pass of time, in ms

 private:
  AttemptReport Report(Outcome outcome) const {
    AttemptReport report;
    report.outcome = outcome;
    report.info = Info();
    report.error_text = "the library's words";
    report.os_error = script_->os_error;
    return report;
  }

  FakeClock& clock_;
  std::vector<Script> scripts_;
  AttemptListener* listener_ = nullptr;
  const Script* script_ = nullptr;
  size_t step_ = 0;
  int64_t downloaded_ = 0;
};

constexpr char kText[] = "0123456789";
constexpr char kValidated[] =
    "HTTP/1.1 200 OK\nContent-Length: 10\nETag: \"v1\"\nAccept-Ranges: bytes";
constexpr char kUnvalidated[] = "HTTP/1.1 200 OK\nContent-Length: 10";

// The rest of kText from `first`, as a 206 under the validator.
Script Rest(int first) {
  return Script()
      .Head("HTTP/1.1 206 Partial Content\nContent-Range: bytes " +
            std::to_string(first) + "-9/10\nETag: \"v1\"")
      .Body(std::string(kText + first))
      .End();
}

struct Fetched {
  std::string text;  // the body, or the failure's message
  bool failed = false;
  std::vector<AttemptRequest> requests;
  std::vector<long> waits;
  std::vector<long> deadlines;  // as the transport was told them
  std::vector<std::string> heads_stopped;
};

Fetched Fetch(std::vector<Script> scripts,
              const std::string& address = "http://example.org/",
              RequestLimits limits = RequestLimits(),
              std::optional<Trust> trust = std::nullopt) {
  FakeClock clock;
  ScriptedTransport transport(clock, std::move(scripts));
  Target target;
  EXPECT_TRUE(ParseTarget(address, target));
  FetchSettings settings;
  limits.max_body = {1 << 30, "the test's limit"};
  settings.limits = limits;
  settings.getenv = [](const char*) -> const char* { return nullptr; };
  settings.trust = std::move(trust);
  Fetched fetched;
  try {
    FetchSession session(target, settings, transport, clock);
    session.Start();
    IO::StreamReader reader(session, Text::Encoding::UTF8);
    fetched.text = std::string(reader.ReadToEnd().View());
  } catch (const WebException& failure) {
    fetched.text = failure.Message();
    fetched.failed = true;
  }
  fetched.requests = transport.requests;
  fetched.waits = clock.waits;
  fetched.deadlines = transport.deadlines;
  fetched.heads_stopped = transport.heads_stopped;
  return fetched;
}

TEST(FetchSessionTest, ACutBodyIsFetchedOnUnderItsValidator) {
  const Fetched fetched = Fetch({
      Script().Head(kValidated).Body("0123").End(Outcome::kPartialBody),
      Script()
          .Head("HTTP/1.1 206 Partial Content\nContent-Range: bytes 4-9/10")
          .Body("45")
          .End(Outcome::kHttp2Stream),
      Rest(6),
  });
  EXPECT_EQ(fetched.text, kText);
  ASSERT_EQ(fetched.requests.size(), 3u);
  EXPECT_FALSE(fetched.requests[0].range_from);
  EXPECT_EQ(fetched.requests[1].range_from, 4u);
  EXPECT_EQ(fetched.requests[1].if_range, "\"v1\"");
  EXPECT_EQ(fetched.requests[2].range_from, 6u);
  EXPECT_EQ(fetched.waits, std::vector<long>{}) << "progress waits for nothing";
}

TEST(FetchSessionTest, WithoutAValidatorTheWholeBodyComesAgain) {
  const Fetched fetched = Fetch({
      Script().Head(kUnvalidated).Body("01234").End(Outcome::kRecvError),
      Script().Head(kUnvalidated).Body(kText).End(),
  });
  EXPECT_EQ(fetched.text, kText) << "never spliced";
  ASSERT_EQ(fetched.requests.size(), 2u);
  EXPECT_FALSE(fetched.requests[1].range_from);
}

TEST(FetchSessionTest, AttemptsWithoutProgressWaitLongerThenRunOut) {
  Script reset =
      Script().Head(kUnvalidated).Body("0123").End(Outcome::kRecvError);
  reset.os_error = ECONNRESET;
  struct Case {
    const char* name;
    Script cut;
    std::string message;
    std::string address = "http://example.org/";
  } cases[] = {
      {"a short body",
       Script().Head(kUnvalidated).Body("0123").End(Outcome::kPartialBody),
       "The body from example.org ended early: 4 of 10 bytes arrived, after "
       "6 attempts."},
      {"a short body of no known length",
       Script()
           .Head("HTTP/1.1 200 OK\nTransfer-Encoding: chunked")
           .Body("hello")
           .End(Outcome::kPartialBody),
       "The body from example.org ended early: 5 bytes arrived, after 6 "
       "attempts."},
      {"a reset", reset,
       "The connection to example.org was reset in the middle of the body: 4 "
       "of 10 bytes arrived, after 6 attempts."},
      {"a TLS end without close_notify",
       Script()
           .Head("HTTP/1.1 200 OK\nConnection: close")
           .Body("the first half")
           .End(),
       "The connection to example.org ended before the server closed TLS (no "
       "close_notify), so the body may have been cut short; 14 bytes had "
       "arrived, after 6 attempts.",
       "https://example.org/"},
      {"an HTTP/2 stream reset",
       Script().Head(kUnvalidated).Body("0123").End(Outcome::kHttp2Stream),
       "The server example.org broke off the body's HTTP/2 stream before its "
       "end: 4 of 10 bytes arrived, after 6 attempts."},
      {"a failure in libcurl's words",
       Script().Head(kUnvalidated).Body("0123").End(Outcome::kSendError),
       "The request to example.org failed: the library's words; 4 of 10 "
       "bytes had arrived, after 6 attempts."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fetched fetched = Fetch({c.cut}, c.address);
    EXPECT_TRUE(fetched.failed);
    EXPECT_EQ(fetched.text, c.message);
    EXPECT_EQ(fetched.requests.size(), 6u);
    // The first cut made progress; the four after it in a row did not.
    EXPECT_EQ(fetched.waits, (std::vector<long>{1000, 2000, 4000, 8000}));
  }
}

TEST(FetchSessionTest, AttemptsThatBringMoreAreNotLimited) {
  std::vector<Script> scripts;
  scripts.push_back(
      Script().Head(kValidated).Body("0").End(Outcome::kPartialBody));
  for (int first = 1; first < 9; ++first) {
    scripts.push_back(Script()
                          .Head("HTTP/1.1 206 Partial Content\nContent-Range: "
                                "bytes " +
                                std::to_string(first) + "-9/10")
                          .Body(std::string(1, kText[first]))
                          .End(Outcome::kPartialBody));
  }
  scripts.push_back(Rest(9));
  const Fetched fetched = Fetch(scripts);
  EXPECT_EQ(fetched.text, kText);
  EXPECT_EQ(fetched.requests.size(), 10u);
  EXPECT_EQ(fetched.waits, std::vector<long>{});
}

TEST(FetchSessionTest, TimeLimits) {
  RequestLimits limits;
  limits.timeout = milliseconds(100'000);
  limits.read_write_timeout = milliseconds(300'000);
  struct Case {
    const char* name;
    std::vector<Script> scripts;
    bool failed;
    std::string text;
    size_t requests;
    // What the transport is told is left, after each pass of time that
    // did not end the attempt: how long it may wait before asking again.
    std::vector<long> deadlines;
  } cases[] = {
      {"a body that stalls past the read limit is fetched on",
       {Script()
            .Head(kValidated)
            .Body("0123")
            .Pass(milliseconds(300'000))
            .End(),
        Rest(4)},
       false,
       kText,
       2,
       {}},
      {"a body that stalls just short of it goes on",
       {Script()
            .Head(kValidated)
            .Body("0123")
            .Pass(milliseconds(299'999))
            .Body("456789")
            .Pass(milliseconds(1'000))
            .End()},
       false,
       kText,
       1,
       {1, 299'000}},
      {"no response within the time limit",
       {Script()
            .Head("")
            .Pass(milliseconds(60'000))
            .Pass(milliseconds(40'000))
            .End()},
       true,
       "The request timed out: no response from example.org within 100 s.",
       1,
       {40'000}},
      {"a connection never made",
       {Script().Pass(milliseconds(100'000)).End()},
       true,
       "Could not connect to example.org port 80: the connection timed out.",
       1,
       {}},
  };
  // A head without a status line is no response: the script above leaves
  // the connection made, but nothing started.
  cases[2].scripts[0].steps.erase(cases[2].scripts[0].steps.begin());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fetched fetched = Fetch(c.scripts, "http://example.org/", limits);
    EXPECT_EQ(fetched.failed, c.failed);
    EXPECT_EQ(fetched.text, c.text);
    EXPECT_EQ(fetched.requests.size(), c.requests);
    EXPECT_EQ(fetched.deadlines, c.deadlines);
  }
}

TEST(FetchSessionTest, RedirectsAreFollowedOnlyWhereTheRuleAllows) {
  // Followed on its head: the body after it, which never ends, is not
  // waited for.
  Script moved = Script()
                     .Head("HTTP/1.1 301 Moved\nLocation: /new")
                     .Body("moved")
                     .Pass(milliseconds(400'000))
                     .End();
  const Fetched followed =
      Fetch({moved, Script().Head(kUnvalidated).Body(kText).End()});
  EXPECT_EQ(followed.text, kText);
  ASSERT_EQ(followed.requests.size(), 2u);
  EXPECT_EQ(followed.requests[1].url, "http://example.org/new");
  EXPECT_EQ(followed.heads_stopped, std::vector<std::string>{""});

  // A redirect without a Location is a response like any other, its body
  // the answer.
  const Fetched kept =
      Fetch({Script().Head("HTTP/1.1 302 Found").Body("no location").End()});
  EXPECT_EQ(kept.text, "no location");
  EXPECT_TRUE(kept.heads_stopped.empty());

  Script to_file =
      Script().Head("HTTP/1.1 302 Found\nLocation: file:///etc/passwd").End();
  const Fetched refused = Fetch({to_file}, "http://example.org/");
  EXPECT_TRUE(refused.failed);
  EXPECT_EQ(refused.text,
            "Refused to follow a redirect to 'file:///etc/passwd': only http "
            "and https redirects are followed.");
}

TEST(FetchSessionTest, TrailersSayNothingOfTheBody) {
  // After a chunked body's first bytes, header lines are trailers, even
  // one that reads as a status line: the body neither starts over nor
  // changes its coding.
  const Fetched fetched =
      Fetch({Script()
                 .Head("HTTP/1.1 200 OK\nTransfer-Encoding: chunked")
                 .Body("01234")
                 .Head("HTTP/1.1 200 OK\nContent-Encoding: gzip")
                 .Body("56789")
                 .End()});
  EXPECT_FALSE(fetched.failed);
  EXPECT_EQ(fetched.text, kText);
}

TEST(FetchSessionTest, AnErrorStatusIsNotAskedAgain) {
  const Fetched fetched =
      Fetch({Script().Head("HTTP/1.1 503 Busy").Body("later").End()});
  EXPECT_TRUE(fetched.failed);
  EXPECT_EQ(fetched.text, "The remote server returned an error: (503) Busy.");
  EXPECT_EQ(fetched.requests.size(), 1u);
}

TEST(FetchSessionTest, TrustThatCannotBeReadIsNamedWhateverTheEnd) {
  // A certificate named by hash that can never be opened: a link to itself.
  const std::string store = MakeTempDir("urlcat-trust");
  try {
    std::filesystem::create_symlink("5a1b2c3d.0", store + "/5a1b2c3d.0");
  } catch (const std::filesystem::filesystem_error&) {
    GTEST_SKIP() << "no symbolic links here";
  }
  const std::string unreadable =
      "Could not read the trusted authorities in '" + store +
      "/5a1b2c3d.0': Too many levels of symbolic links.";
  const std::string no_tls =
      "The TLS handshake with example.org port 443 failed: it speaks no TLS, "
      "or none that this program accepts.";
  struct Case {
    const char* name;
    Outcome outcome;
    std::optional<Trust> trust;
    std::string expected;
  } cases[] = {
      // OpenSSL may give up on the handshake when a certificate does not
      // open, rather than fail the verification.
      {"handshake, unreadable store", Outcome::kTlsHandshake, Trust{"", store},
       unreadable},
      {"verification, unreadable store", Outcome::kCertificate,
       Trust{"", store}, unreadable},
      // No store at all says nothing about a server that speaks no TLS.
      {"handshake, no store", Outcome::kTlsHandshake, std::nullopt, no_tls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fetched fetched =
        Fetch({Script().End(c.outcome)}, "https://example.org/",
              RequestLimits(), c.trust);
    EXPECT_TRUE(fetched.failed);
    EXPECT_EQ(fetched.text, c.expected);
  }
  std::filesystem::remove_all(store);
}

}  // namespace
}  // namespace System::Net
