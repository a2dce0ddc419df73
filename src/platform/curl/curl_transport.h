// The transport that libcurl carries: its handles, options, multi loop and
// callbacks. The callbacks hand what arrives to the attempt's listener and
// decide nothing.
#ifndef URLCAT_PLATFORM_CURL_CURL_TRANSPORT_H_
#define URLCAT_PLATFORM_CURL_CURL_TRANSPORT_H_

#include <memory>

#include "platform/fetch/transport.h"

namespace System::Net {

/// A transport on a libcurl easy handle of its own, driven by a multi
/// handle so that a body can be read a piece at a time. Throws
/// OutOfMemoryException when libcurl cannot make its handles. With
/// `tls_now` (a request that speaks TLS from the start), OpenSSL is set up
/// here, its configuration read, before the room closes; without, at the
/// first connection that speaks TLS (a redirect to https), if any. The
/// first transport of the process decides.
std::unique_ptr<Transport> MakeCurlTransport(bool tls_now);

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_CURL_CURL_TRANSPORT_H_
