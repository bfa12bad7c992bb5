#pragma once

// The client side of TLS, one for the account API and the tracking node alike: TLS 1.2 or later,
// the peer's certificate always verified, and always checked against the host that was asked
// for. Nothing outside can loosen that: the only choice settings have is which authorities to
// trust (the system's store, or given certificates in its place, as tests use).

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace boost::asio::ssl {
class context;
}

namespace vantorel::control {

// Which authorities vouch for servers.
struct TlsTrust {
  // PEM certificates trusted in place of the system's store. Empty: the system's CA store.
  std::string authorities_pem;
};

class TlsClient {
 public:
  static Result<std::shared_ptr<const TlsClient>> create(const TlsTrust& trust);
  // The client trusting the system's store, made once.
  static Result<std::shared_ptr<const TlsClient>> system();

  // Streams are built on this context; keep the client alive while they live.
  boost::asio::ssl::context& context() const { return *context_; }

  // Sets up one connection's TLS before its handshake with `host` (a DNS name, or an IP address
  // without brackets): the server name goes out only for a DNS name, never for an address
  // (RFC 6066), and the certificate must name the host or list the address.
  Result<void> prepare(SSL* ssl, std::string_view host) const;

 private:
  explicit TlsClient(std::shared_ptr<boost::asio::ssl::context> context)
      : context_(std::move(context)) {}

  std::shared_ptr<boost::asio::ssl::context> context_;
};

}  // namespace vantorel::control
