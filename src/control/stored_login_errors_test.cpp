#include <gtest/gtest.h>

#include <cstdlib>

#include "control/api_client.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::control {
namespace {

// The desktop's store with no session bus to reach: every call fails inside the Secret Service
// client, and the caller must get that failure's own words. (CTest runs each test in a process of
// its own, so nothing has connected to a bus before.)
TEST(StoredLoginErrors, ReachTheCallerAsTheStoreGaveThem) {
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorel-test-bus", 1), 0);
  auto settings = testing::FakeApi().client_settings();
  settings.origin = "https://api.example.com/";
  settings.credential_service = "app.vantorel.error-test";
  auto client = ApiClient::create(settings);
  ASSERT_TRUE(client.has_value());

  std::vector<Error> errors;
  auto loaded = client->load_session();
  ASSERT_FALSE(loaded.has_value());
  errors.push_back(loaded.error());
  auto stored = client->store_session("session-one");
  ASSERT_FALSE(stored.has_value());
  errors.push_back(stored.error());
  auto removed = client->delete_session();
  ASSERT_FALSE(removed.has_value());
  errors.push_back(removed.error());
  for (const Error& error : errors) {
    // Sign-out shows the outermost message alone: it must be the store's, with nothing above it.
    EXPECT_TRUE(error.causes().empty()) << error.full_text();
    EXPECT_FALSE(error.message().empty());
    EXPECT_EQ(error.full_text().find("凭据存储出错"), std::string::npos) << error.full_text();
  }
}

}  // namespace
}  // namespace vantorel::control
