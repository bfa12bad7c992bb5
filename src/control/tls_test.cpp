/*
 * Runs the API client against a fake TLS service and checks which servers it accepts and which
 * server name it sends. The refusal tests vary the certificate's names, the authority or the
 * protocol version, and expect a transport error with no request logged by the fake. The fake is
 * given an authority made for the test, and its client settings carry the matching trust unless a
 * test replaces it. Two further tests cover input refused before any connection: an overlong host
 * name, and authorities that are not certificates.
 */
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "base/runtime.h"
#include "control/api_client.h"
#include "control/tls_client.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::control {
namespace {

using testing::FakeApi;
using testing::TestCertificateAuthority;

std::shared_ptr<TestCertificateAuthority> make_ca() {
  auto ca = TestCertificateAuthority::create();
  EXPECT_TRUE(ca.has_value()) << ca.error().full_text();
  return *ca;
}

ApiResult<AccountRecord> account_of(const ApiSettings& settings) {
  auto client = ApiClient::create(settings);
  EXPECT_TRUE(client.has_value());
  return block_on(client->account_info("sess"));
}

ApiResult<AccountRecord> account_at(const FakeApi& api, std::string_view host) {
  auto settings = api.client_settings();
  settings.origin = api.origin_with_host(host);
  return account_of(settings);
}

TEST(Tls, VerifiesTheHostAndSendsTheServerNameOnlyForNames) {
  auto ca = make_ca();
  FakeApi api(
      FakeApi::Options{.ca = ca, .tls_names = {"localhost", "api.vantorel.test", "127.0.0.1"}});
  struct Case {
    const char* host;
    std::optional<std::string> server_name;  // what the fake saw in the TLS hello
  };
  const Case cases[] = {
      // An address is checked against the certificate's IP entries, and never sent as a name.
      {"127.0.0.1", std::nullopt},
      {"localhost", "localhost"},
      {"api.vantorel.test", "api.vantorel.test"},
  };
  for (const auto& c : cases) {
    // Without this the log would still hold the earlier cases' requests, and the count of one
    // below would fail from the second case on.
    api.clear_log();
    auto account = account_at(api, c.host);
    ASSERT_TRUE(account.has_value()) << c.host << ": " << account.error().full_text();
    EXPECT_EQ(account->phone, "13800000000");
    const auto logged = api.requests();
    ASSERT_EQ(logged.size(), 1u) << c.host;
    EXPECT_EQ(logged[0].body, "{}");
    EXPECT_EQ(logged[0].server_name, c.server_name) << c.host;
  }
}

TEST(Tls, RefusesACertificateForAnotherHost) {
  auto ca = make_ca();
  FakeApi api(FakeApi::Options{.ca = ca, .tls_names = {"other.example", "127.0.0.2"}});
  for (const char* host : {"127.0.0.1", "localhost", "api.vantorel.test"}) {
    auto account = account_at(api, host);
    ASSERT_FALSE(account.has_value()) << host;
    EXPECT_TRUE(account.error().is_transport());
    EXPECT_TRUE(account.error().full_text().starts_with("无法连接账号或记牌服务: TLS 握手失败"))
        << account.error().full_text();
  }
  EXPECT_TRUE(api.requests().empty());
}

TEST(Tls, RefusesACaTheClientDoesNotTrust) {
  auto ca = make_ca();
  auto stranger = make_ca();
  FakeApi api(FakeApi::Options{.ca = ca});
  auto with_stranger = api.client_settings();
  // First a client trusting another authority, then none given at all; the other settings stay as
  // the fake supplied them.
  with_stranger.http.tls = stranger->tls_client();
  auto with_system_store = api.client_settings();
  with_system_store.http.tls = nullptr;
  for (const auto& settings : {with_stranger, with_system_store}) {
    auto account = account_of(settings);
    ASSERT_FALSE(account.has_value());
    EXPECT_TRUE(account.error().is_transport());
    EXPECT_NE(account.error().full_text().find("TLS 握手失败"), std::string::npos)
        << account.error().full_text();
  }
  EXPECT_TRUE(api.requests().empty());
}

// Whether a client limited to TLS 1.1 (at the security level that still allows it) completes a
// handshake with the server at `port`.
bool old_client_shakes_hands(std::uint16_t port) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  SSL_CTX_set_security_level(context.native_handle(), 0);
  SSL_CTX_set_cipher_list(context.native_handle(), "DEFAULT:@SECLEVEL=0");
  // Floor and ceiling together pin the version, so a completed handshake proves that the server
  // speaks TLS 1.1.
  SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_1_VERSION);
  SSL_CTX_set_max_proto_version(context.native_handle(), TLS1_1_VERSION);
  // Trust is not the question here; checking the certificate could fail the handshake for an
  // unrelated reason.
  context.set_verify_mode(asio::ssl::verify_none);
  asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
  boost::system::error_code ec;
  stream.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), port}, ec);
  // A failed connect also gives false, as the handshake is then skipped and `ec` keeps the connect
  // error.
  if (!ec) stream.handshake(asio::ssl::stream_base::client, ec);
  return !ec;
}

TEST(Tls, RefusesAServerWithoutTls12) {
  auto ca = make_ca();
  FakeApi api(FakeApi::Options{.ca = ca, .only_tls_1_1 = true});
  // The server does speak TLS 1.1, to a client that accepts it.
  ASSERT_TRUE(old_client_shakes_hands(api.port()));
  auto account = account_at(api, "localhost");
  ASSERT_FALSE(account.has_value());
  EXPECT_TRUE(account.error().is_transport());
  EXPECT_NE(account.error().full_text().find("TLS 握手失败"), std::string::npos)
      << account.error().full_text();
  EXPECT_TRUE(api.requests().empty());
  // OpenSSL's default security level refuses TLS 1.1 too; the floor must not rest on that, since
  // a system's OpenSSL configuration may lower the level.
  for (const auto& client : {ca->tls_client(), *TlsClient::system()}) {
    // Covers both a client of the test's authority and the one on the system's store, as the floor
    // must hold whichever is trusted.
    EXPECT_EQ(SSL_CTX_get_min_proto_version(client->context().native_handle()), TLS1_2_VERSION);
  }
}

TEST(Tls, ANameTooLongForTheServerNameIsRefusedBeforeConnecting) {
  auto ca = make_ca();
  FakeApi api(FakeApi::Options{.ca = ca});
  // A name the resolver answers, but one longer than a TLS server name may be (255 bytes).
  std::string host;
  while (host.size() < 256) host += "abcdefghij.";
  // Each round adds 11 bytes: 23 rounds give 253, still under 256, so a 24th makes 264, and this
  // ending brings the name to 277.
  host += "vantorel.test";
  auto account = account_at(api, host);
  ASSERT_FALSE(account.has_value());
  EXPECT_TRUE(account.error().is_transport());
  EXPECT_TRUE(
      account.error().full_text().starts_with("无法连接账号或记牌服务: 无法设置 TLS 服务器名称"))
      << account.error().full_text();
  EXPECT_EQ(api.connections(), 0u);
}

TEST(Tls, TrustedAuthoritiesMustBeCertificates) {
  for (const char* pem :
       {"not a certificate", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"}) {
    // The first text has no PEM block, the second has one whose content is no certificate; both
    // must fail in create() rather than yield a client.
    auto client = TlsClient::create(TlsTrust{pem});
    ASSERT_FALSE(client.has_value()) << pem;
    // Compares the outermost message only, since the cause beneath it is the library's wording.
    EXPECT_TRUE(client.error().message() == "无法读取证书") << client.error().full_text();
  }
}

}  // namespace
}  // namespace vantorel::control
