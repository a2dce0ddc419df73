// What a failed transfer means, from what libcurl reported and what the
// transfer saw: a pure function of the two, so that each failure kind can
// be tried in a table, whatever libcurl version lies underneath.
#ifndef URLCAT_PLATFORM_NET_FAILURE_FACTS_H_
#define URLCAT_PLATFORM_NET_FAILURE_FACTS_H_

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/failure_message.h"
#include "platform/net/proxy.h"
#include "platform/net/response_head.h"

namespace System::Net {

/// What libcurl said of a transfer that ended, read from the handle once.
struct TransferReport {
  CURLcode result = CURLE_OK;
  /// The error buffer's text, or libcurl's text for the code.
  std::string error_text;
  int os_error = 0;
  /// OpenSSL's verification result (X509_V_*).
  long verify_result = 0;
  /// Body bytes this transfer received, and the length it announced.
  int64_t downloaded = -1;
  int64_t content_length = -1;
  /// A proxy's answer to the tunnel (CONNECT), 0 where there was none.
  long connect_status = 0;
};

/// What the transfer itself saw.
struct TransferSight {
  bool http = true;
  bool https = false;
  std::string host;  // as the address has it
  std::string port;
  std::optional<ProxyEndpoint> proxy;
  /// The server began to answer (a head, or body bytes).
  bool started = false;
  ResponseHead head;
  bool close_notify = false;
  /// For a body that had begun: how much of the whole arrived, and its
  /// length where known (otherwise -1), across attempts.
  std::optional<int64_t> body_taken;
  int64_t body_length = -1;
};

/// Whether the current response's body ends only where the connection
/// ends: HTTP/1 with neither Content-Length nor chunked coding, and a
/// status that has a body. Such a body cut short looks whole.
bool DelimitedByClose(const ResponseHead& head);

/// The one rule for a TLS end: over https, a body that only the
/// connection's end delimits is cut, not whole, unless the server closed
/// TLS with close_notify (libcurl accepts the end either way, for the sake
/// of careless servers).
bool CutByTlsEnd(const ResponseHead& head, bool https, bool close_notify);

/// Makes `facts` name the proxy, when there is one, for failures that only
/// the proxy can meet (resolving, connecting).
void NameProxy(const std::optional<ProxyEndpoint>& proxy, FailureFacts& facts);

/// Makes `facts` count the whole body, across attempts, where one had
/// begun.
void CountBody(const TransferSight& sight, FailureFacts& facts);

/// The kind of failure, and what the message needs. libcurl's codes and
/// texts differ between its versions (and OpenSSL's), so the kind is told
/// from the code, errno, the certificate check's result and what the head
/// said, not from the text.
FailureFacts ClassifyFailure(const TransferReport& report,
                             const TransferSight& sight);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_FAILURE_FACTS_H_
