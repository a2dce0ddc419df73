// What a failed attempt means, from what the transport reported and what
// the attempt saw (its AttemptRecord): a pure function of the two, so that
// each failure kind can be tried in a table, whatever libcurl version lies
// underneath.
#ifndef URLCAT_PLATFORM_FETCH_CLASSIFY_FAILURE_H_
#define URLCAT_PLATFORM_FETCH_CLASSIFY_FAILURE_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/address/proxy.h"
#include "platform/facts/failure_facts.h"
#include "platform/fetch/attempt_record.h"
#include "platform/fetch/transport.h"
#include "platform/http/response_head.h"
#include "platform/trust/trust.h"

namespace System::Net {

/// Makes `facts` name the proxy, when there is one, for failures that only
/// the proxy can meet (resolving, connecting).
void NameProxy(const std::optional<ProxyEndpoint>& proxy, FailureFacts& facts);

/// Makes `facts` count the whole body, across attempts, where one had
/// begun.
void CountBody(const AttemptRecord& seen, FailureFacts& facts);

/// What a request that got no response in time ran into: the connection,
/// if it was never made (`connected`), or the server.
FailureFacts NoResponseFacts(const AttemptRecord& seen, bool connected);

/// What a body that brought no data for `limit` ran into.
FailureFacts StallFacts(const AttemptRecord& seen,
                        std::chrono::milliseconds limit);

/// Who answered an attempt and how far its body got (across attempts,
/// where one had begun): what every failure's facts start from.
FailureFacts WhereFacts(const AttemptReport& report, const AttemptRecord& seen);

/// The failure for trust that cannot work.
FailureFacts TrustFailure(const TrustProblem& problem);

/// The kind of failure, and what the message needs. The library's texts
/// differ between its versions (and OpenSSL's), so the kind is told from
/// the outcome, errno, the certificate check's result and what the head
/// said, not from the text.
FailureFacts ClassifyFailure(const AttemptReport& report,
                             const AttemptRecord& seen);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_CLASSIFY_FAILURE_H_
