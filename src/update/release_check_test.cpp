/*
 * Runs check_release against a fake API on this machine and checks both ends: the result the
 * caller gets and the request the server logged. Most tests script one reply for the channel path,
 * run one blocking check and look at the result. That result has two layers, an error or a
 * success, and within a success an offer or none. The remaining tests read the request log to
 * prove the headers, the query and the host asked.
 */
#include "update/release_check.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_writer.h"
#include "base/runtime.h"
#include "support/fake_api/fake_api.h"
#include "update/update_texts.h"

namespace vantorel::update {
namespace {

using testing::FakeApi;
using testing::Reply;

// Has the form an offer needs, 64 lower-case hexadecimal digits, without being the digest of a
// real file.
const std::string kDigest(64, 'b');

// Only the version varies: 19 gives the name "0.1.19", and the other fields make a valid offer.
json::Value production(std::int64_t version) {
  return json::Value::object(
      {{"version_code", version},
       {"version_name", "0.1." + std::to_string(version)},
       {"release_notes", "修复问题"},
       {"asset_sha256", kDigest},
       {"asset_byte_size", 4096},
       {"download_url", "/web/app-releases/v1/channels/windows/production/download"}});
}

// The channel is asked in plain JSON, so a successful reply is marked plain before it is scripted.
Reply channel_reply(json::Value data) {
  Reply reply = Reply::ok(std::move(data));
  reply.plain = true;
  return reply;
}

// Each check makes a new client for the same fake API, so the server's script and log are what
// carries over between checks in one test.
class ReleaseCheck : public ::testing::Test {
 protected:
  control::ApiClient client() {
    auto made = control::ApiClient::create(api.client_settings());
    // The ASSERT macros need a function returning void; throwing ends the test here instead.
    if (!made) throw std::runtime_error(made.error().full_text());
    return *made;
  }
  // Build 18 is the reference of the cases below: version 19 is newer and version 18 is not.
  CheckResult check(std::int64_t build = 18) { return block_on(check_release(client(), build)); }

  FakeApi api;
};

TEST_F(ReleaseCheck, OffersAndNothingNewer) {
  struct Case {
    const char* name;
    json::Value data;
    std::optional<bool> mandatory;  // none: no offer
  };
  // An update is mandatory when the channel says so, or when the build is below the minimum: 18 <
  // 19 makes "below the minimum" mandatory without "update_required". With "available" false, even
  // version 19 yields no offer.
  const Case cases[] = {
      {"newer", json::Value::object({{"available", true}, {"production", production(19)}}), false},
      {"required",
       json::Value::object(
           {{"available", true}, {"update_required", true}, {"production", production(19)}}),
       true},
      {"below the minimum",
       json::Value::object({{"available", true},
                            {"min_supported_version_code", 19},
                            {"production", production(20)}}),
       true},
      {"same", json::Value::object({{"available", true}, {"production", production(18)}}),
       std::nullopt},
      {"no production", json::Value::object({{"available", true}, {"production", nullptr}}),
       std::nullopt},
      {"unavailable", json::Value::object({{"available", false}, {"production", production(19)}}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api.script("GET", std::string(kReleaseChannelPath), channel_reply(c.data));
    CheckResult result = check();
    ASSERT_TRUE(result.has_value()) << result.error().full_text();
    // The outer value says that the check succeeded, the inner one whether it found an offer.
    ASSERT_EQ(result->has_value(), c.mandatory.has_value());
    if (!c.mandatory) continue;
    EXPECT_EQ((*result)->mandatory, *c.mandatory);
    EXPECT_EQ((*result)->offer.asset_sha256, kDigest);
    EXPECT_EQ((*result)->offer.release_notes, "修复问题");
  }
}

TEST_F(ReleaseCheck, FailuresKeepTheServiceWordsAndRetryFlag) {
  struct Case {
    const char* name;
    Reply reply;
    std::string text;
    // None where the failure must not count as a rejection by the service.
    std::optional<control::Rejection> rejection;
  };
  Reply redirect = Reply::raw(302, "<html>moved</html>");
  // Following the redirect would lead to another port and end in a different error than the HTTP
  // 302 expected below.
  redirect.extra_headers = {{"Location", "http://127.0.0.1:1/elsewhere"}};
  json::Value bad_digest = production(19);
  // The length is right, but the digits are upper case. Version 19 is newer than build 18, so the
  // digest matters.
  bad_digest.set("asset_sha256", std::string(64, 'F'));
  // The second field of a rejection is its retry flag: set for 503, 500 and code 10010, clear for
  // the redirect.
  const Case cases[] = {
      {"503 without an envelope", Reply::raw(503, "busy"), "服务返回了无法读取的响应（HTTP 503）",
       control::Rejection{0, true, "服务返回了无法读取的响应（HTTP 503）"}},
      {"redirect is not followed", redirect, "服务返回了无法读取的响应（HTTP 302）",
       control::Rejection{0, false, "服务返回了无法读取的响应（HTTP 302）"}},
      {"500 with code 0 and no message", Reply::envelope(0, "", {}, 500), "服务拒绝请求（0）",
       control::Rejection{0, true, "服务拒绝请求（0）"}},
      {"API code with a message", Reply::envelope(10010, "稍后再试"), "稍后再试",
       control::Rejection{10010, true, "稍后再试"}},
      {"no data", Reply::envelope_json(R"({"code":0})"), "", std::nullopt},
      {"newer release with a bad digest",
       channel_reply(json::Value::object({{"available", true}, {"production", bad_digest}})),
       std::string(texts::kInvalidOffer), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    api.script("GET", std::string(kReleaseChannelPath), c.reply);
    CheckResult result = check();
    ASSERT_FALSE(result.has_value());
    const control::Rejection* rejection = result.error().find_rejection();
    if (c.rejection) {
      ASSERT_NE(rejection, nullptr) << result.error().full_text();
      // Compares code, retry flag and text together.
      EXPECT_EQ(*rejection, *c.rejection);
    } else {
      EXPECT_EQ(rejection, nullptr) << result.error().full_text();
    }
    if (!c.text.empty()) {
      EXPECT_EQ(result.error().full_text(), c.text);
    } else {
      // With no "data" the error comes from decoding, and only the type name in its text is
      // checked.
      EXPECT_NE(result.error().full_text().find("struct ReleaseChannel"), std::string::npos)
          << result.error().full_text();
    }
  }
  // Nothing is retried: one request per check.
  EXPECT_EQ(api.requests_to(kReleaseChannelPath).size(), std::size(cases));
}

TEST_F(ReleaseCheck, ReplyOfExactlyTheLimitIsRead) {
  const std::string envelope = R"({"code":0,"data":{"available":false}})";
  const std::size_t limit = 2'097'152;
  // Spaces after a JSON value are allowed, so the padding changes the size to exactly 2 MiB and
  // nothing else.
  const std::string padded = envelope + std::string(limit - envelope.size(), ' ');
  api.script("GET", std::string(kReleaseChannelPath), Reply::raw(200, padded));
  CheckResult at_limit = check();
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error().full_text();
  // "available" is false, so a body that was read to its end gives a success without an offer.
  EXPECT_FALSE(at_limit->has_value());

  // One byte more than the limit is refused, although the JSON is still valid.
  api.script("GET", std::string(kReleaseChannelPath), Reply::raw(200, padded + " "));
  CheckResult over = check();
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().full_text(), "服务响应过大");
}

TEST_F(ReleaseCheck, TransportFailureIsNamedAfterTheService) {
  // The connection is closed without an answer, so there is no HTTP status to report and the error
  // must be a transport one.
  api.script("GET", std::string(kReleaseChannelPath), Reply::closing());
  CheckResult result = check();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is_transport());
  EXPECT_TRUE(result.error().full_text().starts_with("无法连接账号或记牌服务: "))
      << result.error().full_text();
}

// Plain JSON with the four fixed headers: no session, no body, whoever is signed in.
TEST_F(ReleaseCheck, RequestCarriesOnlyTheFixedHeadersAndTheBuild) {
  // No reply is scripted: the test relies on the fake API's default answer being a successful one.
  EXPECT_TRUE(check(18).has_value());
  EXPECT_TRUE(check(0).has_value());
  const auto logged = api.requests_to(kReleaseChannelPath);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].target, std::string(kReleaseChannelPath) + "?current_version_code=18");
  // Build 0 leaves out the whole query, the question mark included.
  EXPECT_EQ(logged[1].target, kReleaseChannelPath);
  for (const auto& request : logged) {
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& header : request.headers) {
      // Host depends on where the fake API listens, so it is dropped before the comparison.
      if (header.first != "Host") own.push_back(header);
    }
    const std::vector<std::pair<std::string, std::string>> want = {
        {"App-Version", std::string(control::app_version())},
        {"Device-Model", "Vantorel Desktop"},
        {"OS-Version", "windows"},
        {"Accept", "application/json"}};
    // Vectors compare in order and in length, so an additional header, such as one for a session,
    // fails here.
    EXPECT_EQ(own, want);
    EXPECT_EQ(request.raw_body, "");
  }
}

// The channel lives on the API origin, also when tracking calls go to another base.
TEST(ReleaseCheckOrigin, AskedOfTheOriginNotTheTrackerBase) {
  auto ca = testing::TestCertificateAuthority::create();
  ASSERT_TRUE(ca.has_value()) << ca.error().full_text();
  FakeApi api(FakeApi::Options{.ca = *ca});
  auto client = control::ApiClient::create(api.client_settings());
  ASSERT_TRUE(client.has_value()) << client.error().full_text();
  // A tracker base different from the fake API's origin; a check sent there would not reach the
  // log read below.
  auto elsewhere = control::parse_url("https://127.0.0.1:1/");
  ASSERT_TRUE(elsewhere.has_value());
  client->set_tracker_override(*elsewhere);
  // Without this the test could pass with the override never having taken effect.
  ASSERT_EQ(client->tracker_base(), *elsewhere);
  CheckResult result = block_on(check_release(*client, 18));
  ASSERT_TRUE(result.has_value()) << result.error().full_text();
  EXPECT_EQ(api.requests_to(kReleaseChannelPath).size(), 1u);
}

}  // namespace
}  // namespace vantorel::update
