// Whether a TLS peer ended its side of the connection properly, with a
// close_notify alert, rather than the connection just ending (which anyone
// on the path can bring about).
#ifndef URLCAT_PLATFORM_NET_CURL_CLOSE_NOTIFY_H_
#define URLCAT_PLATFORM_NET_CURL_CLOSE_NOTIFY_H_

#include <curl/curl.h>

namespace System::Net {

/// A CURLOPT_SSL_CTX_FUNCTION for libcurl's OpenSSL backend. `seen` (the
/// CURLOPT_SSL_CTX_DATA) points to a bool, which becomes true when a
/// close_notify alert from the peer is read on a connection made with this
/// context. It must outlive the transfer.
CURLcode WatchForCloseNotify(CURL* handle, void* ssl_ctx, void* seen);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_NET_CURL_CLOSE_NOTIFY_H_
