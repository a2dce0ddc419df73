#include "platform/net/curl/close_notify.h"

#include <openssl/ssl.h>

namespace System::Net {
namespace {

// A slot of our own on the context, where the flag to set is kept; libcurl
// uses the SSL objects' slots for its own state.
int FlagIndex() {
  static const int index =
      SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

void OnInfo(const SSL* ssl, int where, int ret) {
  // An alert read from the peer. SSL_CB_READ_ALERT alone would also match
  // the alerts libcurl itself writes: both bits must be tested.
  if ((where & SSL_CB_READ) == 0 || (where & SSL_CB_ALERT) == 0) return;
  if ((ret & 0xff) != SSL_AD_CLOSE_NOTIFY) return;
  void* seen = SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), FlagIndex());
  if (seen != nullptr) *static_cast<bool*>(seen) = true;
}

}  // namespace

CURLcode WatchForCloseNotify(CURL*, void* ssl_ctx, void* seen) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  if (FlagIndex() < 0 || SSL_CTX_set_ex_data(context, FlagIndex(), seen) != 1) {
    return CURLE_OUT_OF_MEMORY;
  }
  SSL_CTX_set_info_callback(context, OnInfo);
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
  // A connection that ends without close_notify reads as an end, as it did
  // before OpenSSL 3, whatever libcurl asks for: the flag above tells a cut
  // from a proper close, and the failure's message says which.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
  return CURLE_OK;
}

}  // namespace System::Net
