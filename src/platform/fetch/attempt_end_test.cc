#include "platform/fetch/attempt_end.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace System::Net {
namespace {

using Kind = FailureFacts::Kind;
using Verdict = AttemptVerdict::Kind;

FailureFacts Facts(Kind kind, bool in_transit = false) {
  FailureFacts facts;
  facts.kind = kind;
  facts.in_transit = in_transit;
  return facts;
}

// An HTTP attempt that ended with `status`, its body begun where the
// status has one.
AttemptEnd Http(long status) {
  AttemptEnd end;
  end.status = status;
  end.body_begun = status >= 200 && status < 300;
  return end;
}

AttemptEnd With(AttemptEnd end, void (*change)(AttemptEnd&)) {
  change(end);
  return end;
}

TEST(JudgeAttemptEndTest, EachEnding) {
  struct Case {
    const char* name;
    AttemptEnd end;
    Verdict verdict;
    Kind kind;  // of the facts, for a cut or a failure
  } cases[] = {
      {"a whole body", Http(200), Verdict::kWhole, Kind::kOther},
      {"a redirect to follow",
       With(Http(301), [](AttemptEnd& e) { e.has_location = true; }),
       Verdict::kRedirect, Kind::kOther},
      {"a redirect without a Location is the answer", Http(302),
       Verdict::kWhole, Kind::kOther},
      {"a redirect answering a request for the rest is not followed",
       With(Http(301),
            [](AttemptEnd& e) {
              e.has_location = true;
              e.later = true;
            }),
       Verdict::kWhole, Kind::kOther},
      {"an error status", Http(404), Verdict::kFailed, Kind::kStatus},
      {"a reset in the body",
       With(Http(200),
            [](AttemptEnd& e) { e.failure = Facts(Kind::kReset, true); }),
       Verdict::kCut, Kind::kReset},
      {"an HTTP/2 stream reset in the body",
       With(Http(200),
            [](AttemptEnd& e) { e.failure = Facts(Kind::kStreamReset, true); }),
       Verdict::kCut, Kind::kStreamReset},
      {"a reset before any body, on the first attempt",
       With(Http(0),
            [](AttemptEnd& e) { e.failure = Facts(Kind::kReset, true); }),
       Verdict::kFailed, Kind::kReset},
      {"no connection, on the first attempt",
       With(Http(0), [](AttemptEnd& e) { e.failure = Facts(Kind::kConnect); }),
       Verdict::kFailed, Kind::kConnect},
      {"no connection, on a later attempt",
       With(Http(0),
            [](AttemptEnd& e) {
              e.later = true;
              e.failure = Facts(Kind::kConnect);
            }),
       Verdict::kCut, Kind::kConnect},
      {"a certificate, even on a later attempt",
       With(Http(0),
            [](AttemptEnd& e) {
              e.later = true;
              e.failure = Facts(Kind::kCertificate);
            }),
       Verdict::kFailed, Kind::kCertificate},
      {"a stall in the body",
       With(Http(200),
            [](AttemptEnd& e) { e.timed_out = Facts(Kind::kReadTimeout); }),
       Verdict::kCut, Kind::kReadTimeout},
      {"no response in time, on the first attempt",
       With(Http(0),
            [](AttemptEnd& e) { e.timed_out = Facts(Kind::kNoResponse); }),
       Verdict::kFailed, Kind::kNoResponse},
      {"a time limit outranks the failure it caused",
       With(Http(200),
            [](AttemptEnd& e) {
              e.timed_out = Facts(Kind::kReadTimeout);
              e.failure = Facts(Kind::kOther);
            }),
       Verdict::kCut, Kind::kReadTimeout},
      {"a TLS end without close_notify",
       With(Http(200), [](AttemptEnd& e) { e.tls_cut = true; }), Verdict::kCut,
       Kind::kTlsCut},
      {"a coding that did not end",
       With(Http(200), [](AttemptEnd& e) { e.unfinished_coding = "gzip"; }),
       Verdict::kFailed, Kind::kBadCoding},
      {"FTP: a whole file",
       With(AttemptEnd(), [](AttemptEnd& e) { e.http = false; }),
       Verdict::kWhole, Kind::kOther},
      {"FTP: a permanent refusal",
       With(AttemptEnd(),
            [](AttemptEnd& e) {
              e.http = false;
              e.ftp_reply = "550 No such file";
              e.failure = Facts(Kind::kOther);
            }),
       Verdict::kFailed, Kind::kFtpReply},
      {"FTP: a permanent refusal stands, though the data broke off",
       With(AttemptEnd(),
            [](AttemptEnd& e) {
              e.http = false;
              e.body_begun = true;
              e.ftp_reply = "551 Gone";
              e.failure = Facts(Kind::kShortBody, true);
            }),
       Verdict::kFailed, Kind::kFtpReply},
      {"FTP: a transfer aborted (426) is a cut",
       With(AttemptEnd(),
            [](AttemptEnd& e) {
              e.http = false;
              e.body_begun = true;
              e.ftp_reply = "426 Transfer aborted";
              e.failure = Facts(Kind::kShortBody, true);
            }),
       Verdict::kCut, Kind::kShortBody},
      {"FTP: another file at the address",
       With(AttemptEnd(),
            [](AttemptEnd& e) {
              e.http = false;
              e.later = true;
              e.file_changed = true;
            }),
       Verdict::kCut, Kind::kShortBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AttemptVerdict verdict = JudgeAttemptEnd(c.end);
    EXPECT_EQ(verdict.kind, c.verdict);
    if (c.verdict == Verdict::kCut || c.verdict == Verdict::kFailed) {
      EXPECT_EQ(verdict.facts.kind, c.kind);
    }
  }
}

TEST(JudgeAttemptEndTest, FactsMadeHereNameTheServerAndTheBody) {
  AttemptEnd end = Http(200);
  end.tls_cut = true;
  end.where.host = "example.org";
  end.where.received = 14;
  const AttemptVerdict verdict = JudgeAttemptEnd(end);
  EXPECT_EQ(verdict.facts.host, "example.org");
  EXPECT_EQ(verdict.facts.received, 14);
}

}  // namespace
}  // namespace System::Net
