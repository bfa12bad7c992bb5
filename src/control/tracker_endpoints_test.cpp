/*
 * Drives the session calls of ApiClient against an in-process fake server and checks both sides of
 * each exchange: the result the caller gets and the requests the fake logged. Tests script replies
 * for a method and path; once the scripted ones are used up, the fake's own route answers, which
 * is how a retry can succeed. The fixture's fake outlives the many short-lived clients a test
 * makes, so its log and sessions build up until clear_log is called. The https test stands apart
 * with two fakes, because it must show which of them receives a call.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/json_writer.h"
#include "base/runtime.h"
#include "control/api_client.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::control {
namespace {

using testing::FakeApi;
using testing::Reply;
using namespace std::chrono_literals;

const protocol::Profile& three_player() {
  return *protocol::registry().find_profile("dou_dizhu/three_player");
}

// Optional because create_session also takes std::nullopt for no rules. The two flags differ, so
// the exact body comparison would show them swapped.
const std::optional<protocol::AiRuleList> kDouRules =
    protocol::AiRuleList{"dou_dizhu", {{"enable_3_2", true}, {"enable_4_2", false}}};

// The length test comes first because the fixed indexes 14 and 19 rely on it. Index 14 holds the
// version digit and index 19 the variant, one of 8, 9, a or b. The loop then demands hyphens at 8,
// 13, 18 and 23 and nowhere else, and lower-case hex digits in the other places; an upper-case "A"
// fails.
bool is_lower_v4_uuid(const std::string& text) {
  if (text.size() != 36 || text[14] != '4') return false;
  if (std::string("89ab").find(text[19]) == std::string::npos) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (text[i] == '-')) return false;
    if (!hyphen && std::string("0123456789abcdef").find(text[i]) == std::string::npos) {
      return false;
    }
  }
  return true;
}

// Gives an empty string when the body is no object or the id is missing or not a string, and
// is_lower_v4_uuid refuses that by its length. The parsed body stays in a local because find
// returns a pointer into it.
std::string request_id_of(const testing::LoggedRequest& request) {
  const json::Value body = request.json_body();
  const json::Value* id = body.is_object() ? body.find("request_id") : nullptr;
  return id != nullptr && id->is_string() ? id->as_string() : std::string();
}

// Comparing the result with a vector checks the order of the keys as well as their presence, and
// an unexpected extra key fails too. A body that is no object gives an empty list.
std::vector<std::string> keys_of(const testing::LoggedRequest& request) {
  std::vector<std::string> keys;
  const json::Value body = request.json_body();
  if (body.is_object()) {
    for (const auto& member : body.members()) keys.push_back(member.first);
  }
  return keys;
}

struct TrackerCalls : ::testing::Test {
  // Builds a new client on each call, so calls in one test have only the fake in common. A test
  // that passes a short timeout does not affect its other clients.
  ApiClient client(std::chrono::milliseconds timeout = 8000ms) {
    auto made = ApiClient::create(api.client_settings(timeout));
    EXPECT_TRUE(made.has_value());
    return *made;
  }
  FakeApi api;
};

TEST_F(TrackerCalls, CreateSessionSendsTheBodyInWireOrder) {
  auto route = block_on(client().create_session("sess", three_player(), kDouRules, true));
  ASSERT_TRUE(route.has_value()) << route.error().full_text();
  EXPECT_EQ(route->route.grant.server_id, "node-1");

  // A loopback http origin never asks for the service info.
  const auto logged = api.requests();
  // A single logged request also proves that no service info was fetched and that the first
  // attempt was not repeated.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].target, "/tracker/v1/sessions");
  EXPECT_EQ(logged[0].header("Session-Id"), "sess");
  const auto& registry = protocol::registry();
  const std::string request_id = request_id_of(logged[0]);
  EXPECT_TRUE(is_lower_v4_uuid(request_id)) << request_id;
  // The whole text is compared, so key order and the absence of spaces count. Versions and the
  // digest come from the registry and follow its updates, whereas the client version is written
  // out here and must be changed by hand. The random request id is first checked for its form and
  // then spliced in.
  EXPECT_EQ(logged[0].body,
            "{\"game_code\":\"dou_dizhu\",\"variant_code\":\"three_player\",\"client_platform\":"
            "\"windows\",\"client_version\":\"0.1.18\",\"protocol_version\":" +
                std::to_string(registry.protocol.version) + ",\"observation_encoding_version\":" +
                std::to_string(registry.protocol.observation_encoding_version) +
                ",\"detector_manifest_digest\":\"" + registry.detector_release.manifest_digest +
                "\",\"replace_active\":true,\"ai_advice\":{\"requested\":true,\"dou_dizhu\":{"
                "\"enable_3_2\":true,\"enable_4_2\":false}},\"request_id\":\"" +
                request_id + "\"}");
  // Without rules the object is still present and says false; it carries no game key.
  EXPECT_EQ(json::write_compact(ai_advice_object(std::nullopt)), "{\"requested\":false}");
}

// Each row scripts the replies to one create_session call and states how many requests must
// arrive. Two means the first reply was worth a retry; one means the client gave up at once. For
// "429" the scripted reply is used by the first request, the fake's own route answers the second,
// and the call succeeds.
TEST_F(TrackerCalls, RetriesOnceWithTheSameRequestId) {
  struct Case {
    const char* what;
    std::vector<Reply> first;  // scripted replies; the fake's own route follows
    std::size_t requests;
    bool ok;
    const char* error;  // a part of the error text when not ok
  };
  // The reply is well-formed up to the point where the connection closes inside its body, so the
  // status alone would look like success. The table expects a second request for it.
  Reply cut_off = Reply::ok(json::Value::object({{"padding", std::string(4000, 'p')}}));
  cut_off.close_mid_body = true;
  // The interim 100 precedes the real 503. The client has to skip it and judge the final status,
  // or the retry would not happen.
  Reply busy_after_continue = Reply::raw(503, "<html>busy</html>");
  busy_after_continue.interim = {testing::InterimReply{100, {}, std::nullopt}};
  // One byte over 64 KiB (65537). The status is 503, which is retried in other rows, but a header
  // block over the limit ends the call after one request.
  Reply large_head = Reply::envelope(0, "", {}, 503);
  large_head.head_size = 64 * 1024 + 1;
  // An unreadable body alone does not decide the matter: the HTML page with 503 is retried, the
  // one with 404 is not. In the last row both attempts fail, and the error must be that of the
  // second, "b" and not "a".
  const Case cases[] = {
      {"unreadable 503", {Reply::raw(503, "<html>busy</html>")}, 2, true, ""},
      {"429", {Reply::envelope(0, "", {}, 429)}, 2, true, ""},
      {"body cut off", {cut_off}, 2, true, ""},
      {"refused 503", {Reply::envelope(0, "busy", {}, 503)}, 2, true, ""},
      {"retryable code", {Reply::envelope(10008)}, 2, true, ""},
      {"connection closed", {Reply::closing()}, 2, true, ""},
      {"503 behind 100 Continue", {busy_after_continue}, 2, true, ""},
      {"header block over the limit",
       {large_head},
       1,
       false,
       "服务返回了无法读取的响应（HTTP 503）"},
      {"code 10009", {Reply::envelope(10009)}, 1, false, "服务拒绝请求（10009）"},
      {"other 4xx",
       {Reply::raw(404, "<html>gone</html>")},
       1,
       false,
       "服务返回了无法读取的响应（HTTP 404）"},
      {"no sid",
       {Reply::ok(json::Value::object({{"server_instance_generation", 1},
                                       {"endpoint", "wss://h/tracker/v1"},
                                       {"connect_token", "t"},
                                       {"restore_required", false}}))},
       1,
       false,
       "missing field `sid`"},
      {"oversized", {Reply::of_size(2 * 1024 * 1024 + 1)}, 1, false, "服务响应过大"},
      {"second fails too", {Reply::envelope(5, "a"), Reply::envelope(10007, "b")}, 2, false, "b"},
  };
  std::set<std::string> ids;
  for (const auto& c : cases) {
    // The fake is shared by all rows, so the log is emptied to keep the request counts per row.
    api.clear_log();
    for (const auto& reply : c.first) api.script("POST", "/tracker/v1/sessions", reply);
    auto result = block_on(client().create_session("sess", three_player(), std::nullopt, false));
    const auto logged = api.requests_to("/tracker/v1/sessions");
    ASSERT_EQ(logged.size(), c.requests) << c.what;
    // Only the id of the first request is collected, since a retry repeats it. The 13 rows must
    // therefore leave 13 different ids.
    ids.insert(request_id_of(logged[0]));
    EXPECT_EQ(result.has_value(), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_NE(result.error().full_text().find(c.error), std::string::npos)
          << c.what << ": " << result.error().full_text();
    }
    if (c.requests == 2) {
      // The repeated id lets the server see both requests as one. The gap between arrivals must be
      // at least 300 ms, so the client waits before it tries again.
      EXPECT_EQ(request_id_of(logged[0]), request_id_of(logged[1])) << c.what;
      EXPECT_GE(logged[1].arrived_at - logged[0].arrived_at, 300ms) << c.what;
      if (result) {
        // The instant is that of the attempt that succeeded.
        EXPECT_GT(result->received_at, logged[0].arrived_at) << c.what;
        // The upper bound shows that the instant is taken before the second request arrives, not
        // when its reply is read. With arrivals at 0 and 310 ms it must lie above 0 and at most at
        // 310.
        EXPECT_LE(result->received_at, logged[1].arrived_at) << c.what;
      }
    }
  }
  // Separate calls never share a request id.
  EXPECT_EQ(ids.size(), std::size(cases));
}

// Two hanging replies are needed: with one, the retry would reach the fake's own route and
// succeed. Both attempts run into the 200 ms limit, so the count of 2 shows that the retry gets
// time of its own.
TEST_F(TrackerCalls, TheDeadlineCountsAsATransportErrorForTheRetry) {
  api.script("POST", "/tracker/v1/sessions", Reply::hanging());
  api.script("POST", "/tracker/v1/sessions", Reply::hanging());
  auto result = block_on(client(200ms).create_session("sess", three_player(), std::nullopt, false));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is_transport());
  EXPECT_EQ(api.requests_to("/tracker/v1/sessions").size(), 2u);
}

TEST_F(TrackerCalls, ConnectTokenRerouteAndReauthUseTheSessionPaths) {
  auto created = block_on(client().create_session("sess", three_player(), std::nullopt, false));
  ASSERT_TRUE(created.has_value());
  const Grant grant = created->route.grant;

  // Without a reason connect_token asks for a new token on the same session; with one, as in the
  // next call, it asks for a reroute away from the grant's server. The grant is a copy from
  // creation, so its generation stays the old one and the reply must be one higher.
  auto again = block_on(client().connect_token("sess", grant, std::nullopt));
  ASSERT_TRUE(again.has_value()) << again.error().full_text();
  EXPECT_EQ(again->route.grant.sid, grant.sid);
  EXPECT_EQ(again->route.grant.connection_generation, grant.connection_generation + 1);

  auto moved = block_on(client().connect_token("sess", grant, "server_drain"));
  ASSERT_TRUE(moved.has_value()) << moved.error().full_text();
  EXPECT_EQ(moved->route.grant.server_id, "node-2");
  EXPECT_EQ(api.tracker().reroutes(),
            (std::vector<std::pair<std::string, std::string>>{{"node-1", "server_drain"}}));

  // The star stands for the session id in the path. The 502 is used up by the first attempt, so
  // the lease comes from the retry and two reauth requests are logged.
  api.script("POST", "/tracker/v1/sessions/*/reauth-token", Reply::envelope(0, "", {}, 502));
  auto lease = block_on(client().reauth_token("sess", grant.sid));
  ASSERT_TRUE(lease.has_value()) << lease.error().full_text();
  EXPECT_TRUE(lease->lease.token.starts_with("lease-token-"));

  const auto logged = api.requests();
  // One creation, one connect-token, one reroute and two reauth requests, in that order; the
  // indexes below depend on it.
  ASSERT_EQ(logged.size(), 5u);
  const std::string base = "/tracker/v1/sessions/" + grant.sid;
  EXPECT_EQ(logged[1].target, base + "/connect-token");
  EXPECT_EQ(keys_of(logged[1]), (std::vector<std::string>{"request_id"}));
  EXPECT_EQ(logged[2].target, base + "/reroute");
  EXPECT_EQ(keys_of(logged[2]),
            (std::vector<std::string>{"exclude_server_id", "reason", "request_id"}));
  EXPECT_EQ(logged[3].target, base + "/reauth-token");
  EXPECT_EQ(logged[4].target, base + "/reauth-token");
  EXPECT_EQ(request_id_of(logged[3]), request_id_of(logged[4]));
}

// An id that is no UUID is refused before anything is sent. The message of the error itself names
// the failed action, and full_text appends the cause after a colon.
TEST_F(TrackerCalls, DeleteChecksTheSidFirst) {
  auto bad = block_on(client().delete_tracker_session("sess", "abc"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().error().message(), "结束服务端会话失败");
  EXPECT_EQ(bad.error().full_text(), "结束服务端会话失败: 无效会话");
  EXPECT_TRUE(api.requests().empty());

  // Braces and upper case are accepted as a UUID and sent as given, with the braces
  // percent-encoded as %7B and %7D. The fake's refusal with code 1006 arrives after a single
  // request, so it is not retried.
  const std::string braced = "{0F8FAD5B-D9CB-469F-A165-70867728950E}";
  auto gone = block_on(client().delete_tracker_session("sess", braced));
  ASSERT_FALSE(gone.has_value());  // the fake knows no such session
  ASSERT_NE(gone.error().find_rejection(), nullptr);
  EXPECT_EQ(gone.error().find_rejection()->code, 1006);
  EXPECT_EQ(gone.error().full_text(), "结束服务端会话失败: 会话不存在");
  ASSERT_EQ(api.requests().size(), 1u);
  EXPECT_EQ(api.requests()[0].method, "DELETE");
  EXPECT_EQ(api.requests()[0].target,
            "/tracker/v1/sessions/%7B0F8FAD5B-D9CB-469F-A165-70867728950E%7D");

  auto created = block_on(client().create_session("sess", three_player(), std::nullopt, false));
  ASSERT_TRUE(created.has_value());
  EXPECT_TRUE(block_on(client().delete_tracker_session("sess", created->route.grant.sid)));
  EXPECT_TRUE(api.tracker().sessions().front().deleted);
}

// The id becomes part of the request path, so text that could lead to another path must not get
// through: parent directories, an encoded slash, or a valid UUID with a suffix. All three calls
// that take the id from the caller here must refuse it locally with a non-retryable error.
TEST_F(TrackerCalls, SessionPathsTakeOnlyUuids) {
  Grant grant;
  grant.server_id = "node-1";
  for (const std::string& sid :
       {std::string("../../user/info"), std::string("a%2Fb"),
        std::string("0f8fad5b-d9cb-469f-a165-70867728950e/x"), std::string("abc")}) {
    grant.sid = sid;
    auto again = block_on(client().connect_token("sess", grant, std::nullopt));
    auto moved = block_on(client().connect_token("sess", grant, "server_drain"));
    auto lease = block_on(client().reauth_token("sess", sid));
    ASSERT_FALSE(again.has_value() || moved.has_value() || lease.has_value()) << sid;
    for (const ApiError* error : {&again.error(), &moved.error(), &lease.error()}) {
      EXPECT_EQ(error->full_text(), "无效会话") << sid;
      EXPECT_FALSE(error->is_retryable()) << sid;
    }
  }
  EXPECT_TRUE(api.requests().empty());
}

// The first report hangs until the outcome deadline ends it, and the second still goes out. Two
// logged requests for two reports mean no retry. The fake records just the second outcome, because
// the scripted reply took the place of its own route for the first.
TEST_F(TrackerCalls, OutcomeReportIsBoundedAndSilent) {
  auto settings = api.client_settings();
  settings.outcome_deadline = 1500ms;
  auto made = ApiClient::create(settings);
  ASSERT_TRUE(made.has_value());
  api.script("POST", "/tracker/v1/connection-outcomes", Reply::hanging());
  block_on(made->report_connection_outcome("sess", "startup", "ready"));
  block_on(made->report_connection_outcome("sess", "recovery", "failed"));
  const auto logged = api.requests_to("/tracker/v1/connection-outcomes");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].body, "{\"phase\":\"startup\",\"outcome\":\"ready\"}");
  EXPECT_EQ(api.tracker().outcomes(),
            (std::vector<std::pair<std::string, std::string>>{{"recovery", "failed"}}));
}

TEST_F(TrackerCalls, ASpawnedReportOutlivesItsCaller) {
  {
    // The client is destroyed at the closing brace, perhaps before the request is sent, so the
    // spawned task must keep alive whatever it needs.
    ApiClient short_lived = client();
    spawn_connection_outcome_report(short_lived, "sess", "startup", "cancelled");
  }
  ASSERT_TRUE(api.wait_for_requests(1, 10s));
  EXPECT_EQ(api.requests()[0].body, "{\"phase\":\"startup\",\"outcome\":\"cancelled\"}");
}

// Both fakes use certificates of one authority, so a single client can talk to either. The client
// lives through all steps and remembers the advertised base, which makes the order of the steps
// matter.
TEST(TrackerOverride, FollowsTheServiceInfoOfAnHttpsOrigin) {
  auto ca = testing::TestCertificateAuthority::create();
  ASSERT_TRUE(ca.has_value());
  FakeApi origin_api(FakeApi::Options{.ca = *ca});
  FakeApi tracker_api(FakeApi::Options{.ca = *ca});
  auto made = ApiClient::create(origin_api.client_settings());
  ASSERT_TRUE(made.has_value());
  const ApiClient client = *made;
  const std::string tracker_base = tracker_api.origin_with_host("localhost");

  struct Step {
    const char* what;
    std::optional<Reply> info;  // nullopt: the fake's own answer (no base)
    FakeApi* expected;
  };
  auto base_reply = [](json::Value base) {
    return Reply::ok(json::Value::object({{"realtime_authority_base_url", std::move(base)}}));
  };
  // A failed or malformed answer leaves the previous base in place, while a null, absent or
  // unusable one removes it. The "keeps it" rows prove something only because the first row has
  // set a base, and the clearing rows because a base was set before or the origin must stay in
  // use.
  const Step steps[] = {
      {"advertised with a slash", base_reply(tracker_base), &tracker_api},
      {"service info failing keeps it", Reply::envelope(0, "", {}, 503), &tracker_api},
      {"data not an object keeps it", Reply::ok(json::Value::array()), &tracker_api},
      {"a base that is no string keeps it", base_reply(7), &tracker_api},
      {"null clears it", base_reply(nullptr), &origin_api},
      {"advertised again", base_reply(tracker_base + "//"), &tracker_api},
      {"a query clears it", base_reply(tracker_base + "?x=1"), &origin_api},
      {"absent key clears it", std::nullopt, &origin_api},
  };
  for (const auto& step : steps) {
    origin_api.clear_log();
    tracker_api.clear_log();
    if (step.info) origin_api.script("GET", "/info", *step.info);
    auto route = block_on(client.create_session("sess", three_player(), std::nullopt, false));
    EXPECT_TRUE(route.has_value()) << step.what << ": " << route.error().full_text();
    // Exactly one request, even in the step that answers 503: the service info is not retried.
    ASSERT_EQ(origin_api.requests_to("/info").size(), 1u) << step.what;
    const auto info = origin_api.requests_to("/info")[0];
    EXPECT_EQ(info.method, "GET");
    EXPECT_EQ(info.header("Session-Id"), "sess");
    EXPECT_FALSE(info.header("Content-Type"));
    EXPECT_EQ(step.expected->requests_to("/tracker/v1/sessions").size(), 1u) << step.what;
  }

  // Every tracker call follows the advertised base, not only session creation.
  origin_api.script("GET", "/info", base_reply(tracker_base));
  auto route = block_on(client.create_session("sess", three_player(), std::nullopt, false));
  ASSERT_TRUE(route.has_value()) << route.error().full_text();
  const Grant grant = route->route.grant;
  origin_api.clear_log();
  tracker_api.clear_log();
  EXPECT_TRUE(block_on(client.connect_token("sess", grant, std::nullopt)).has_value());
  EXPECT_TRUE(block_on(client.reauth_token("sess", grant.sid)).has_value());
  // Deletion comes after the calls that need the session to exist.
  EXPECT_TRUE(block_on(client.delete_tracker_session("sess", grant.sid)).has_value());
  block_on(client.report_connection_outcome("sess", "startup", "ready"));
  EXPECT_TRUE(origin_api.requests().empty());
  std::vector<std::string> targets;
  for (const auto& request : tracker_api.requests()) {
    targets.push_back(request.method + " " + request.target);
  }
  const std::string session_path = "/tracker/v1/sessions/" + grant.sid;
  EXPECT_EQ(targets,
            (std::vector<std::string>{
                "POST " + session_path + "/connect-token", "POST " + session_path + "/reauth-token",
                "DELETE " + session_path, "POST /tracker/v1/connection-outcomes"}));
}

}  // namespace
}  // namespace vantorel::control
