// What urlcat asks of each TLS connection beyond libcurl's defaults, and
// what it notices there: whether the peer ended its side properly, with a
// close_notify alert, rather than the connection just ending (which anyone
// on the path can bring about); and a host name matched by the
// certificate's subjectAltName alone, never by its subject's CN (RFC 9525).
#ifndef URLCAT_PLATFORM_CURL_TLS_CONTEXT_H_
#define URLCAT_PLATFORM_CURL_TLS_CONTEXT_H_

#include <curl/curl.h>

#include <string>

namespace System::Net {

/// One connection's TLS facts. Reset before each attempt.
struct TlsWatch {
  /// The host the certificate must name: a DNS name, or an IP address.
  std::string host;
  /// The peer sent close_notify.
  bool close_notify = false;
  /// The certificate was refused for naming the host only in its subject.
  bool subject_only = false;
  /// A trust directory whose certificates (those named by hash) are loaded
  /// into the context's store here, where OpenSSL cannot be given it by
  /// path (OpenSslLooksUpDirectories); empty for none.
  std::string authorities_dir;
};

/// A CURLOPT_SSL_CTX_FUNCTION for libcurl's OpenSSL backend; its data
/// (CURLOPT_SSL_CTX_DATA) is a TlsWatch that must outlive the transfer.
CURLcode PrepareTlsContext(CURL* handle, void* ssl_ctx, void* watch);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_CURL_TLS_CONTEXT_H_
