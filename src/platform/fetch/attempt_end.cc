#include "platform/fetch/attempt_end.h"

#include "platform/http/redirect_rule.h"
#include "platform/http/resume.h"

namespace System::Net {
namespace {

using Verdict = AttemptVerdict;

Verdict Cut(FailureFacts facts) { return {Verdict::Kind::kCut, facts}; }
Verdict Failed(FailureFacts facts) { return {Verdict::Kind::kFailed, facts}; }

// An FTP server's refusal, 4xx or 5xx, in its own words.
bool FtpRefused(const AttemptEnd& end) {
  const std::string& reply = end.ftp_reply;
  return !end.http && !reply.empty() && (reply[0] == '4' || reply[0] == '5');
}

}  // namespace

AttemptVerdict JudgeAttemptEnd(const AttemptEnd& end) {
  if (end.file_changed) {
    // FTP: another file stands at the address now; it is taken whole.
    FailureFacts facts = end.where;
    facts.kind = FailureFacts::Kind::kShortBody;
    facts.in_transit = true;
    return Cut(facts);
  }
  if (end.timed_out) {
    if (WorthAnotherAttempt(*end.timed_out, end.body_begun, end.later)) {
      return Cut(*end.timed_out);
    }
    return Failed(*end.timed_out);
  }
  if (end.failure) {
    if (WorthAnotherAttempt(*end.failure, end.body_begun, end.later) &&
        !(FtpRefused(end) && end.ftp_reply[0] == '5')) {
      return Cut(*end.failure);
    }
    if (FtpRefused(end)) {
      FailureFacts facts = end.where;
      facts.kind = FailureFacts::Kind::kFtpReply;
      facts.detail = end.ftp_reply;
      return Failed(facts);
    }
    return Failed(*end.failure);
  }
  if (!end.http) return {};

  if (end.status >= 400) {
    FailureFacts facts = end.where;
    facts.kind = FailureFacts::Kind::kStatus;
    facts.status = end.status;
    facts.reason = end.reason;
    return Failed(facts);
  }
  if (IsRedirectStatus(end.status) && end.has_location && !end.later) {
    return {Verdict::Kind::kRedirect, {}};
  }
  if (end.tls_cut) {
    FailureFacts facts = end.where;
    facts.kind = FailureFacts::Kind::kTlsCut;
    return Cut(facts);
  }
  if (!end.unfinished_coding.empty()) {
    FailureFacts facts = end.where;
    facts.kind = FailureFacts::Kind::kBadCoding;
    facts.coding = end.unfinished_coding;
    return Failed(facts);
  }
  return {};
}

}  // namespace System::Net
