#include "platform/request/curl_web_request.h"

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/address/system_proxy.h"
#include "platform/base/clock.h"
#include "platform/base/environment.h"
#include "platform/confinement/confinement.h"
#include "platform/curl/curl_transport.h"
#include "platform/fetch/fetch_session.h"
#include "platform/trust/trust.h"

namespace System::Net {
namespace {

// The response's stream: a fetch over a libcurl transport of its own.
class CurlBodyStream final : public IO::Stream {
 public:
  CurlBodyStream(const Target& target, FetchSettings settings, bool tls_now)
      : transport_(MakeCurlTransport(tls_now)),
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
  const std::optional<std::string> cert_file =
      EnvironmentVariable("SSL_CERT_FILE");
  const std::optional<std::string> cert_dir =
      EnvironmentVariable("SSL_CERT_DIR");
  settings.trust = ChooseTrust(cert_file ? cert_file->c_str() : nullptr,
                               cert_dir ? cert_dir->c_str() : nullptr);
  settings.trust_from_environment =
      (cert_file && !cert_file->empty()) || (cert_dir && !cert_dir->empty());
  settings.getenv = ProxyEnvironment();
  settings.system_proxy = SystemProxySetting();
  // What the room must let the request read (its trust, with the folders
  // its links lead into) is found while OpenSSL is set up, for an https
  // address; else just before the room is built.
  std::vector<std::string> to_read;
  if (settings.trust) to_read = {settings.trust->file, settings.trust->dir};
  // OpenSSL reads its configuration when it is set up, which for a
  // redirect to https comes inside the room: a file named elsewhere than
  // the system's place is let in.
  if (const std::optional<std::string> conf =
          EnvironmentVariable("OPENSSL_CONF")) {
    to_read.push_back(*conf);
  }
  const bool tls_now = target_.origin.scheme == "https";
  PlacesAhead places(std::move(to_read), tls_now);
  auto stream =
      std::make_unique<CurlBodyStream>(target_, std::move(settings), tls_now);
  // Nothing from outside has been read yet. From here the process reads
  // only what a fetch may still need.
  Confine(places);
  stream->Start();
  return std::make_unique<WebResponse>(std::move(stream));
}

}  // namespace System::Net
