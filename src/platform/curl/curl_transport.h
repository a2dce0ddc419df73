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
/// OutOfMemoryException when libcurl cannot make its handles.
std::unique_ptr<Transport> MakeCurlTransport();

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_CURL_CURL_TRANSPORT_H_
