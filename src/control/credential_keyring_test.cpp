/*
 * Checks how a client's stored login is saved, replaced and deleted, and that the normalised
 * origin decides which entry is used. The clients share one service name, so only the user name
 * separates their entries, and each test deletes what it stored.
 */
#include <gtest/gtest.h>

#include "control/api_client.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::control {
namespace {

ApiClient client_for(std::string origin) {
  auto settings = testing::FakeApi().client_settings();
  settings.origin = std::move(origin);
  settings.credential_service = "app.vantorel.credential-test";
  auto client = ApiClient::create(settings);
  EXPECT_TRUE(client.has_value());
  return *client;
}

TEST(StoredLogin, RoundTripsThroughTheDesktopKeyring) {
  const ApiClient client = client_for("https://api.example.com/");
  // An entry left by an interrupted run would break the empty check below, so it is deleted first.
  ASSERT_TRUE(client.delete_session());
  auto none = client.load_session();
  ASSERT_TRUE(none.has_value()) << none.error().full_text();
  EXPECT_FALSE(none->has_value());
  EXPECT_TRUE(client.delete_session());  // nothing stored: still fine

  ASSERT_TRUE(client.store_session("session-one"));
  // The second store must replace the first, not add a second entry.
  ASSERT_TRUE(client.store_session("session-two"));
  auto loaded = client.load_session();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, "session-two");
  ASSERT_TRUE(client.delete_session());
  EXPECT_FALSE(client.load_session()->has_value());
}

TEST(StoredLogin, IsKeptPerNormalisedOrigin) {
  const ApiClient without_slash = client_for("https://a.example.com");
  // Upper case, the default port 443 and the final slash all normalise away, leaving the same user
  // name as `without_slash`.
  const ApiClient with_slash = client_for("https://A.example.com:443/");
  const ApiClient other_port = client_for("https://a.example.com:8443/");
  const ApiClient other_host = client_for("https://b.example.com/");
  EXPECT_EQ(without_slash.credential_user(), "https://a.example.com/");
  EXPECT_EQ(other_port.credential_user(), "https://a.example.com:8443/");

  ASSERT_TRUE(without_slash.store_session("a-login"));
  EXPECT_EQ(*with_slash.load_session(), "a-login");
  EXPECT_FALSE(other_port.load_session()->has_value());
  EXPECT_FALSE(other_host.load_session()->has_value());
  ASSERT_TRUE(other_host.store_session("b-login"));
  ASSERT_TRUE(other_host.delete_session());
  EXPECT_EQ(*without_slash.load_session(), "a-login");
  // Deleting through the other spelling removes the shared entry.
  ASSERT_TRUE(with_slash.delete_session());
}

}  // namespace
}  // namespace vantorel::control
