#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "control/tls_client.h"

namespace vantorel::testing {

// A certificate authority made for one test run in a temporary folder (with the openssl command),
// which can issue server certificates for chosen host names and IP addresses.
class TestCertificateAuthority {
 public:
  struct Issued {
    std::string certificate_file;  // PEM
    std::string key_file;          // PEM
  };

  // Creates the CA's key and certificate. Fails when the openssl command fails.
  static Result<std::shared_ptr<TestCertificateAuthority>> create();
  ~TestCertificateAuthority();

  // A server certificate whose subjectAltName lists `names` ("localhost", "127.0.0.1", ...).
  Result<Issued> issue(const std::vector<std::string>& names);

  const std::string& certificate_file() const { return ca_certificate_; }
  // The CA's certificate as PEM text.
  std::string certificate_pem() const;

  // The TLS client that trusts this CA only.
  std::shared_ptr<const control::TlsClient> tls_client() const;

 private:
  TestCertificateAuthority() = default;
  std::string folder_;
  std::string ca_certificate_;
  std::string ca_key_;
  int issued_ = 0;
};

}  // namespace vantorel::testing
