/*
 * Builds an OpenSSL client context and then sets up single connections made on it. create() fixes
 * what the connections share: the version floor, the trusted authorities and peer verification.
 * prepare() adds what depends on the host and must run before that connection's handshake, since
 * it decides which name is sent and what the certificate is matched against. Failures come back as
 * errors, with the library's reason as the cause where there is one.
 */
#include "control/tls_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>

namespace vantorel::control {

namespace asio = boost::asio;
namespace ssl = asio::ssl;

namespace {

constexpr const char* kNoTls = "无法准备 TLS";

// OpenSSL's reason for the latest failure on this thread, or `fallback`.
Error openssl_error(const char* fallback) {
  const unsigned long code = ERR_get_error();
  // One failure can queue several entries; the rest are dropped so that a later call does not
  // report them as its own.
  ERR_clear_error();
  if (code == 0) return Error(fallback);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return Error(fallback).caused_by(Error(text));
}

}  // namespace

Result<std::shared_ptr<const TlsClient>> TlsClient::create(const TlsTrust& trust) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  SSL_CTX* native = context->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) {
    return fail(openssl_error(kNoTls));
  }
  boost::system::error_code ec;
  if (trust.authorities_pem.empty()) {
    context->set_default_verify_paths(ec);
    if (ec) return fail(Error("无法读取系统证书库").caused_by(Error(ec.message())));
  } else {
    context->add_certificate_authority(
        asio::buffer(trust.authorities_pem.data(), trust.authorities_pem.size()), ec);
    if (ec) return fail(Error("无法读取证书").caused_by(Error(ec.message())));
  }
  context->set_verify_mode(ssl::verify_peer, ec);
  if (ec) return fail(Error(kNoTls).caused_by(Error(ec.message())));
  return std::shared_ptr<const TlsClient>(new TlsClient(std::move(context)));
}

Result<std::shared_ptr<const TlsClient>> TlsClient::system() {
  // A failure is kept as well: later calls get the same error without reading the store again.
  static const Result<std::shared_ptr<const TlsClient>> made = create(TlsTrust{});
  return made;
}

Result<void> TlsClient::prepare(SSL* ssl, std::string_view host) const {
  const std::string name(host);
  boost::system::error_code not_an_address;
  asio::ip::make_address(name, not_an_address);
  if (!not_an_address) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str()) != 1) {
      return fail(openssl_error("无法核对服务器地址"));
    }
  } else {
    if (SSL_set_tlsext_host_name(ssl, name.c_str()) != 1) {
      return fail(openssl_error("无法设置 TLS 服务器名称"));
    }
    // A wildcard must fill a whole label: "*.example.com" can match, "f*.example.com" cannot.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl, name.c_str()) != 1) return fail(openssl_error("无法核对服务器名称"));
  }
  SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
  return {};
}

}  // namespace vantorel::control
