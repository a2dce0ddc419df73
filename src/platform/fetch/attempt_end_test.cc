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
// status has one (and framed, as most are).
AttemptEnd Http(long status) {
  AttemptEnd end;
  end.seen.head.status = status;
  end.seen.head.framed = true;
  end.seen.body_begun = status >= 200 && status < 300;
  return end;
}

// An FTP attempt.
AttemptEnd Ftp() {
  AttemptEnd end;
  end.seen.http = false;
  return end;
}

// Over https, a body only the connection's end delimits.
void ByTlsEnd(AttemptEnd& end) {
  end.seen.https = true;
  end.seen.head.framed = false;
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
       With(Http(301), [](AttemptEnd& e) { e.seen.head.has_location = true; }),
       Verdict::kRedirect, Kind::kOther},
      {"a redirect without a Location is the answer", Http(302),
       Verdict::kWhole, Kind::kOther},
      {"a redirect answering a request for the rest is not followed",
       With(Http(301),
            [](AttemptEnd& e) {
              e.seen.head.has_location = true;
              e.seen.later = true;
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
              e.seen.later = true;
              e.failure = Facts(Kind::kConnect);
            }),
       Verdict::kCut, Kind::kConnect},
      {"a certificate, even on a later attempt",
       With(Http(0),
            [](AttemptEnd& e) {
              e.seen.later = true;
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
       With(Http(200), [](AttemptEnd& e) { ByTlsEnd(e); }), Verdict::kCut,
       Kind::kTlsCut},
      {"a TLS end with close_notify",
       With(Http(200),
            [](AttemptEnd& e) {
              ByTlsEnd(e);
              e.seen.close_notify = true;
            }),
       Verdict::kWhole, Kind::kOther},
      {"a coding that did not end",
       With(Http(200),
            [](AttemptEnd& e) { e.seen.unfinished_coding = "gzip"; }),
       Verdict::kFailed, Kind::kBadCoding},
      {"FTP: a whole file", Ftp(), Verdict::kWhole, Kind::kOther},
      {"FTP: a permanent refusal",
       With(Ftp(),
            [](AttemptEnd& e) {
              e.seen.ftp_reply = "550 No such file";
              e.failure = Facts(Kind::kOther);
            }),
       Verdict::kFailed, Kind::kFtpReply},
      {"FTP: a permanent refusal stands, though the data broke off",
       With(Ftp(),
            [](AttemptEnd& e) {
              e.seen.body_begun = true;
              e.seen.ftp_reply = "551 Gone";
              e.failure = Facts(Kind::kShortBody, true);
            }),
       Verdict::kFailed, Kind::kFtpReply},
      {"FTP: a transfer aborted (426) is a cut",
       With(Ftp(),
            [](AttemptEnd& e) {
              e.seen.body_begun = true;
              e.seen.ftp_reply = "426 Transfer aborted";
              e.failure = Facts(Kind::kShortBody, true);
            }),
       Verdict::kCut, Kind::kShortBody},
      {"FTP: another file at the address",
       With(Ftp(),
            [](AttemptEnd& e) {
              e.seen.later = true;
              e.seen.file_changed = true;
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
  ByTlsEnd(end);
  end.where.host = "example.org";
  end.where.received = 14;
  const AttemptVerdict verdict = JudgeAttemptEnd(end);
  EXPECT_EQ(verdict.facts.host, "example.org");
  EXPECT_EQ(verdict.facts.received, 14);
}

}  // namespace
}  // namespace System::Net
