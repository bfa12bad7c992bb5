#include <gtest/gtest.h>

#include "base/runtime.h"
#include "control/api_client.h"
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

TEST(Tls, TalksToAServerItsCaVouchesFor) {
  auto ca = make_ca();
  FakeApi api(FakeApi::Options{.ca = ca});
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto settings = api.client_settings();
    settings.origin = api.origin_with_host(host);
    auto account = account_of(settings);
    ASSERT_TRUE(account.has_value()) << host << ": " << account.error().full_text();
    EXPECT_EQ(account->phone, "13800000000");
  }
  const auto logged = api.requests();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].body, "{}");
}

TEST(Tls, RefusesACertificateForAnotherHost) {
  auto ca = make_ca();
  FakeApi api(FakeApi::Options{.ca = ca, .tls_names = {"other.example"}});
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto settings = api.client_settings();
    settings.origin = api.origin_with_host(host);
    auto account = account_of(settings);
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
  with_stranger.http.tls = stranger->client_context();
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

}  // namespace
}  // namespace vantorel::control
