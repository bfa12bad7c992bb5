/*
 * Checks which service origins and advertised tracker bases the client accepts, and the normal
 * form in which it keeps them. Accepted URLs are compared through their text, so lower-casing,
 * dropped default ports and the root slash are tested along with acceptance. Refusals of an origin
 * come in two kinds, a fixed message for a URL that breaks the rule and the parser's own error for
 * text that is no URL. The override tests use the clients' settings and shared state without
 * sending a request.
 */
#include <gtest/gtest.h>

#include "control/api_client.h"
#include "control/url.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::control {
namespace {

constexpr const char* kRefused = "服务地址须使用 HTTPS，本机联调可使用回环 HTTP";

TEST(OriginRule, AcceptsHttpsAndLoopbackHttpOnly) {
  struct Case {
    const char* origin;
    const char* normal;  // nullptr: refused with kRefused
  };
  const Case cases[] = {
      {"https://api.example.com/", "https://api.example.com/"},
      {"https://api.example.com", "https://api.example.com/"},
      {"HTTPS://API.Example.COM:443/", "https://api.example.com/"},
      {"https://api.example.com:8443/", "https://api.example.com:8443/"},
      {"http://localhost:9999/", "http://localhost:9999/"},
      {"http://localhost/", "http://localhost/"},
      {"http://127.0.0.2:8080/", "http://127.0.0.2:8080/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://LOCALHOST:1/", "http://localhost:1/"},
      {"https://api.example.com:00443/", "https://api.example.com/"},
      // An empty user name and an empty password are no credentials at all.
      {"https://@api.example.com/", "https://api.example.com/"},
      {"https://:@api.example.com/", "https://api.example.com/"},
      {"https://api.example.com/v1/", nullptr},
      {"https://user@api.example.com/", nullptr},
      {"https://user:pw@api.example.com/", nullptr},
      {"https://api.example.com/?a=1", nullptr},
      {"https://api.example.com/#top", nullptr},
      {"http://192.168.1.2/", nullptr},
      {"http://example.com/", nullptr},
      {"ftp://127.0.0.1/", nullptr},
      {"ws://127.0.0.1/", nullptr},
      {"mailto:ops@example.com", nullptr},
      {"urn:isbn:0451450523", nullptr},
  };
  for (const auto& c : cases) {
    auto url = check_api_origin(c.origin);
    if (c.normal != nullptr) {
      ASSERT_TRUE(url.has_value()) << c.origin << ": " << url.error().full_text();
      EXPECT_EQ(url->text(), c.normal) << c.origin;
    } else {
      ASSERT_FALSE(url.has_value()) << c.origin;
      EXPECT_EQ(url.error().full_text(), kRefused) << c.origin;
    }
  }
  // Texts that are no URL at all fail with the parser's error; ports beyond 65535 among them.
  for (const char* text : {"not a url", "https://api.example.com:65536/",
                           "https://api.example.com:99999/", "http://127.0.0.1:4294967377/"}) {
    // The large ports would look valid if cut to fewer bits: 4294967377 is 2^32 + 81 and would
    // become 81. The digits are added up one at a time and refused as soon as the value passes
    // 65535, here at 429496.
    auto unparsable = check_api_origin(text);
    ASSERT_FALSE(unparsable.has_value()) << text << " -> " << unparsable->text();
    EXPECT_NE(unparsable.error().full_text(), kRefused) << text;
  }
}

TEST(OriginRule, CreateRefusesWithTheSameText) {
  // The fake is a temporary that supplies valid settings and is gone after this line; creation
  // fails on the origin before a server is needed.
  auto settings = testing::FakeApi().client_settings();
  settings.origin = "http://10.0.0.1/";
  auto client = ApiClient::create(settings);
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().full_text(), kRefused);
}

// The fake's origin is loopback http, so setting an override there has no effect and the base
// stays the origin. With an https origin the same call replaces the base.
TEST(TrackerBase, OverrideAppliesOnlyToHttpsOrigins) {
  auto settings = testing::FakeApi().client_settings();
  auto http_client = ApiClient::create(settings);
  ASSERT_TRUE(http_client.has_value());
  auto override_url = parse_url("https://tracker.example.com/");
  ASSERT_TRUE(override_url.has_value());
  http_client->set_tracker_override(*override_url);
  EXPECT_EQ(http_client->tracker_base(), http_client->origin());

  settings.origin = "https://api.example.com/";
  auto https_client = ApiClient::create(settings);
  ASSERT_TRUE(https_client.has_value());
  EXPECT_EQ(https_client->tracker_base().text(), "https://api.example.com/");
  // The override is set on the copy and read back through the first client.
  ApiClient clone = *https_client;
  clone.set_tracker_override(*override_url);
  // Clones share the cell.
  EXPECT_EQ(https_client->tracker_base().text(), "https://tracker.example.com/");
}

TEST(TrackerBase, AdvertisedBaseMustBeAnHttpsRoot) {
  struct Case {
    std::optional<std::string> advertised;
    const char* expected;  // nullptr: no override
  };
  const Case cases[] = {
      {"https://rt.example.com/", "https://rt.example.com/"},
      {"https://rt.example.com:8443///", "https://rt.example.com:8443/"},
      {"\u3000 https://rt.example.com \n", "https://rt.example.com/"},
      {"https://rt.example.com", "https://rt.example.com/"},
      {std::nullopt, nullptr},
      {"", nullptr},
      {"///", nullptr},
      {"https://rt.example.com/api/", nullptr},
      {"https://rt.example.com/?q=1", nullptr},
      {"https://rt.example.com/#f", nullptr},
      {"https://u@rt.example.com/", nullptr},
      {"http://rt.example.com/", nullptr},
      {"not a url", nullptr},
  };
  for (const auto& c : cases) {
    auto result = tracker_override_from(c.advertised);
    const std::string label = c.advertised.value_or("<none>");
    if (c.expected != nullptr) {
      ASSERT_TRUE(result.has_value()) << label;
      EXPECT_EQ(result->text(), c.expected) << label;
    } else {
      EXPECT_FALSE(result.has_value()) << label;
    }
  }
}

TEST(Url, PathSegmentsArePercentEncoded) {
  EXPECT_EQ(encode_path_segment("{0AF2}"), "%7B0AF2%7D");
  EXPECT_EQ(encode_path_segment("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(encode_path_segment("urn:uuid:0-a"), "urn:uuid:0-a");
  // Bytes above 127 must be handled as unsigned: 0xE9 splits into 14 and 9 and gives "%E9",
  // whereas a negative char would index outside the hex digits.
  EXPECT_EQ(encode_path_segment("\xe9\xff"), "%E9%FF");
  auto base = parse_url("https://h:8443/");
  ASSERT_TRUE(base.has_value());
  // The port of the base survives; its path is replaced.
  EXPECT_EQ(join_path(*base, "/x/y", "q=1").text(), "https://h:8443/x/y?q=1");
}

}  // namespace
}  // namespace vantorel::control
