#include "platform/fetch/attempt_end.h"

#include "platform/fetch/classify_failure.h"
#include "platform/http/redirect_rule.h"
#include "platform/http/resume.h"

namespace System::Net {
namespace {

using Verdict = AttemptVerdict;

Verdict Cut(FailureFacts facts) { return {Verdict::Kind::kCut, facts}; }
Verdict Failed(FailureFacts facts) { return {Verdict::Kind::kFailed, facts}; }

// An FTP server's refusal, 4xx or 5xx, in its own words.
bool FtpRefused(const AttemptRecord& seen) {
  const std::string& reply = seen.ftp_reply;
  return !seen.http && !reply.empty() && (reply[0] == '4' || reply[0] == '5');
}

}  // namespace

AttemptVerdict JudgeAttemptEnd(const AttemptEnd& end) {
  const AttemptRecord& seen = end.seen;
  if (seen.file_changed) {
    // FTP: another file stands at the address now; it is taken whole.
    FailureFacts facts = end.where;
    facts.kind = FailureFacts::Kind::kShortBody;
    facts.in_transit = true;
    return Cut(facts);
  }
  if (end.timed_out) {
    if (WorthAnotherAttempt(*end.timed_out, seen.body_begun, seen.later)) {
      return Cut(*end.timed_out);
    }
    return Failed(*end.timed_out);
  }
  if (end.failure) {
    if (WorthAnotherAttempt(*end.failure, seen.body_begun, seen.later) &&
        !(FtpRefused(seen) && seen.ftp_reply[0] == '5')) {
      return Cut(*end.failure);
    }
    if (FtpRefused(seen)) {
      FailureFacts facts = end.where;
      facts.kind = FailureFacts::Kind::kFtpReply;
      facts.detail = seen.ftp_reply;
      return Failed(facts);
    }
    return Failed(*end.failure);
  }
  if (!seen.http) return {};

  const ResponseHead& head = seen.head;
  if (head.status >= 400) {
    FailureFacts facts = end.where;
    facts.kind = FailureFacts::Kind::kStatus;
    facts.status = head.status;
    facts.reason = head.reason;
    return Failed(facts);
  }
  if (IsRedirectStatus(head.status) && head.has_location && !seen.later) {
    return {Verdict::Kind::kRedirect, {}};
  }
  if (CutByTlsEnd(head, seen.https, seen.close_notify)) {
    FailureFacts facts = end.where;
    facts.kind = FailureFacts::Kind::kTlsCut;
    return Cut(facts);
  }
  if (!seen.unfinished_coding.empty()) {
    FailureFacts facts = end.where;
    facts.kind = FailureFacts::Kind::kBadCoding;
    facts.coding = seen.unfinished_coding;
    return Failed(facts);
  }
  return {};
}

}  // namespace System::Net
