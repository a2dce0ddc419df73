#include "platform/curl/tls_context.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "platform/address/ip_literal.h"
#include "platform/io/directory.h"
#include "platform/io/read_only_file.h"
#include "platform/trust/trust.h"

namespace System::Net {
namespace {

// A slot of our own on the context, where the watch is kept; libcurl uses
// the SSL objects' slots for its own state.
int WatchIndex() {
  static const int index =
      SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

TlsWatch* WatchOf(const SSL* ssl) {
  return static_cast<TlsWatch*>(
      SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), WatchIndex()));
}

void OnInfo(const SSL* ssl, int where, int ret) {
  // An alert read from the peer. SSL_CB_READ_ALERT alone would also match
  // the alerts libcurl itself writes: both bits must be tested.
  if ((where & SSL_CB_READ) == 0 || (where & SSL_CB_ALERT) == 0) return;
  if ((ret & 0xff) != SSL_AD_CLOSE_NOTIFY) return;
  if (TlsWatch* watch = WatchOf(ssl)) watch->close_notify = true;
}

// Whether `certificate` names no DNS name or IP address in subjectAltName.
bool HasNoAltName(X509* certificate) {
  auto* names = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
  bool none = true;
  for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names); ++i) {
    const int type = sk_GENERAL_NAME_value(names, i)->type;
    if (type == GEN_DNS || type == GEN_IPADD) none = false;
  }
  GENERAL_NAMES_free(names);
  return none;
}

// Keeps OpenSSL's verdict; notices a leaf refused for naming the host only
// in its subject, so that the message can say so.
int OnVerify(int ok, X509_STORE_CTX* store) {
  if (ok || X509_STORE_CTX_get_error(store) != X509_V_ERR_HOSTNAME_MISMATCH ||
      X509_STORE_CTX_get_error_depth(store) != 0) {
    return ok;
  }
  const auto* ssl = static_cast<const SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  TlsWatch* watch = ssl == nullptr ? nullptr : WatchOf(ssl);
  X509* certificate = X509_STORE_CTX_get_current_cert(store);
  if (watch != nullptr && certificate != nullptr && HasNoAltName(certificate) &&
      X509_check_host(certificate, watch->host.data(), watch->host.size(),
                      X509_CHECK_FLAG_ALWAYS_CHECK_SUBJECT, nullptr) == 1) {
    watch->subject_only = true;
  }
  return ok;
}

bool IsAddress(const std::string& host) {
  return ParseIpv4(host) || ParseIpv6(host);
}

}  // namespace

namespace {

// Adds the certificates of `dir` named by hash to `store`, each file read
// by urlcat (by a path in UTF-8, which OpenSSL's directory lookups cannot
// take on Windows). A file that cannot be read or parsed is passed over,
// as OpenSSL passes over it; DiagnoseTrust names it if trust fails.
void LoadDirectory(const std::string& dir, X509_STORE* store) {
  std::vector<std::string> names;
  if (IO::ListDirectory(dir, names) != 0) return;
  for (const std::string& name : names) {
    if (!IsHashName(name)) continue;
    std::string text;
    if (IO::ReadWholeFile(dir + "/" + name, text) != 0) continue;
    BIO* memory = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (memory == nullptr) continue;
    while (X509* certificate =
               PEM_read_bio_X509(memory, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(store, certificate);  // a duplicate is no harm
      X509_free(certificate);
    }
    ERR_clear_error();  // the end of the file reads as an error
    BIO_free(memory);
  }
}

}  // namespace

CURLcode PrepareTlsContext(CURL*, void* ssl_ctx, void* data) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
  auto* watch = static_cast<TlsWatch*>(data);
  if (WatchIndex() < 0 ||
      SSL_CTX_set_ex_data(context, WatchIndex(), watch) != 1) {
    return CURLE_OUT_OF_MEMORY;
  }
  SSL_CTX_set_info_callback(context, OnInfo);
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
  // A connection that ends without close_notify reads as an end, as it did
  // before OpenSSL 3, whatever libcurl asks for: the watch tells a cut
  // from a proper close, and the failure's message says which.
  SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
  // OpenSSL checks the host as part of the chain, by subjectAltName alone:
  // libcurl's own check after the handshake would fall back to the CN.
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
  const int set =
      IsAddress(watch->host)
          ? X509_VERIFY_PARAM_set1_ip_asc(param, watch->host.c_str())
          : X509_VERIFY_PARAM_set1_host(param, watch->host.data(),
                                        watch->host.size());
  if (set != 1) return CURLE_OUT_OF_MEMORY;
  if (!watch->authorities_dir.empty()) {
    LoadDirectory(watch->authorities_dir, SSL_CTX_get_cert_store(context));
  }
  // libcurl has set the verify mode before it calls here; the mode stays.
  SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), OnVerify);
  return CURLE_OK;
}

}  // namespace System::Net
