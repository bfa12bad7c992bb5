/*
 * Exercises the store against the session's real Secret Service, so a provider must be reachable.
 * The tests write under service names of their own and remove their entries at the end, because
 * items outlive the process.
 */
#include "platform/linux/secret_service_store.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::platform::linux_desktop {
namespace {

constexpr const char* kService = "app.vantorel.keyring-test";

TEST(SecretServiceStore, StoresLoadsAndRemoves) {
  SecretServiceStore store;
  const std::string user = "https://store.example/";
  // Clears what an interrupted earlier run may have left, so that the next load starts from
  // nothing.
  ASSERT_TRUE(store.remove(kService, user));

  auto nothing = store.load(kService, user);
  // The outer value tells whether the lookup worked, the inner one whether an item was found.
  ASSERT_TRUE(nothing.has_value()) << nothing.error().full_text();
  EXPECT_FALSE(nothing->has_value());
  // Removing what is not there is fine.
  EXPECT_TRUE(store.remove(kService, user));

  ASSERT_TRUE(store.store(kService, user, "first-secret"));
  // The second store for the same pair must replace the first, not add an item beside it.
  ASSERT_TRUE(store.store(kService, user, "second-secret"));
  auto loaded = store.load(kService, user);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().full_text();
  EXPECT_EQ(*loaded, "second-secret");

  ASSERT_TRUE(store.remove(kService, user));
  auto after = store.load(kService, user);
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
}

TEST(SecretServiceStore, KeepsEntriesApartByServiceAndUser) {
  SecretServiceStore store;
  ASSERT_TRUE(store.store(kService, "https://a.example/", "a"));
  ASSERT_TRUE(store.store(kService, "https://b.example/", "b"));
  // Shares its user with the first entry and differs only in the service, so a lookup that ignored
  // either attribute would mix entries up.
  ASSERT_TRUE(store.store("app.vantorel.other", "https://a.example/", "other"));
  EXPECT_EQ(*store.load(kService, "https://a.example/"), "a");
  EXPECT_EQ(*store.load(kService, "https://b.example/"), "b");
  EXPECT_EQ(*store.load("app.vantorel.other", "https://a.example/"), "other");
  ASSERT_TRUE(store.remove(kService, "https://a.example/"));
  EXPECT_FALSE(store.load(kService, "https://a.example/")->has_value());
  EXPECT_EQ(*store.load(kService, "https://b.example/"), "b");
  EXPECT_EQ(*store.load("app.vantorel.other", "https://a.example/"), "other");
  ASSERT_TRUE(store.remove(kService, "https://b.example/"));
  ASSERT_TRUE(store.remove("app.vantorel.other", "https://a.example/"));
}

TEST(SecretServiceStore, KeepsNonAsciiSecretsIntact) {
  SecretServiceStore store;
  // Multi-byte characters plus padding make 410 bytes of UTF-8: 10 in the prefix and 400 in the
  // tail.
  const std::string secret = "会话-Ω-" + std::string(400, 'x');
  ASSERT_TRUE(store.store(kService, "https://u.example/", secret));
  EXPECT_EQ(*store.load(kService, "https://u.example/"), secret);
  ASSERT_TRUE(store.remove(kService, "https://u.example/"));
}

}  // namespace
}  // namespace vantorel::platform::linux_desktop
