#include "platform/net/curl_web_request.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/clock.h"
#include "platform/net/curl/curl_transport.h"
#include "platform/net/fetch_session.h"
#include "platform/net/trust.h"

namespace System::Net {
namespace {

// The response's stream: a fetch over a libcurl transport of its own.
class CurlBodyStream final : public IO::Stream {
 public:
  CurlBodyStream(const Target& target, FetchSettings settings)
      : transport_(MakeCurlTransport()),
        session_(target, std::move(settings), *transport_, SystemClock()) {}

  void Start() { session_.Start(); }
  bool Read(IO::ByteSink& reader) override { return session_.Read(reader); }
  void Close() override { session_.Close(); }

 private:
  std::unique_ptr<Transport> transport_;
  FetchSession session_;
};

}  // namespace

std::unique_ptr<WebResponse> CurlWebRequest::GetResponse() {
  FetchSettings settings;
  settings.limits = Limits();
  settings.user_agent = UserAgent();
  // SSL_CERT_FILE and SSL_CERT_DIR replace the system's store, as they do
  // for OpenSSL-based tools (see ChooseTrust).
  settings.trust =
      ChooseTrust(std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"));
  settings.getenv = std::getenv;
  auto stream = std::make_unique<CurlBodyStream>(target_, std::move(settings));
  stream->Start();
  return std::make_unique<WebResponse>(std::move(stream));
}

}  // namespace System::Net
