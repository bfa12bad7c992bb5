/*
 * Tests three steps a reply from the tracking service passes through: reading it into Route or
 * Lease, checking the Grant inside, and checking the node's address. `grant_object` builds JSON
 * that passes every check, `route_object` puts it beside a route's own keys, and `with` and
 * `without` derive variants from copies. Each test walks a table of such variants, so a row
 * differs from a good input only in what it names. Reading and validation are kept apart: a value
 * of the right type but with a bad meaning must still deserialize, and only `validate` may refuse
 * it.
 */
#include "control/grant.h"

#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "protocol/ai_rules.h"
#include "protocol/registry.h"
#include "support/fake_api/fake_tracker.h"

namespace vantorel::control {
namespace {

// `grant_object` and the `validate` calls both take their profile from here, so the defaults
// written into a grant and the profile it is checked against agree.
const protocol::Profile& three_player() {
  const protocol::Profile* profile = protocol::registry().find_profile("dou_dizhu/three_player");
  EXPECT_NE(profile, nullptr);
  return *profile;
}

// One switch on and one off. The list given to `validate` has to be the one the grant was built
// with, because the AI digest is among the values compared.
protocol::AiRuleList dou_rules() {
  return protocol::AiRuleList{"dou_dizhu", {{"enable_3_2", true}, {"enable_4_2", false}}};
}

// A grant that passes the check for the three-player profile with `rules`.
json::Value grant_object(const std::optional<protocol::AiRuleList>& rules) {
  // Versions, identities and digests are derived from the profile and rules instead of being
  // spelled out, so they keep matching when the registry's content changes. The literals below are
  // the values that don't depend on it.
  auto d = testing::FakeTracker::GrantDefaults::matching(three_player(), rules);
  // The times sit on a limit on purpose: 1600 - 1000 = 600 seconds is the longest lifetime
  // accepted, so adding one to `expires_at` is enough to fail.
  return json::Value::object({
      {"sid", "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"server_id", "node-1"},
      {"expires_at", 1600},
      {"refresh_after", 1300},
      {"server_time", 1000},
      {"session_generation", 1},
      {"connection_generation", 1},
      {"protocol_version", d.protocol_version},
      {"observation_encoding_version", d.observation_encoding_version},
      {"client_profile_id", d.client_profile_id},
      {"runtime_profile_identity", d.runtime_profile_identity},
      {"runtime_profile_release_identity", d.runtime_profile_release_identity},
      {"runtime_profile_digest", d.runtime_profile_digest},
      {"ai_profile_digest", d.ai_profile_digest},
      {"ai_advice_enabled", d.ai_advice_enabled},
  });
}

// A route on the wire is flat: four keys of its own followed by the grant's fifteen at the same
// level, with no nested `grant` object.
json::Value route_object() {
  json::Value route = json::Value::object({
      {"server_instance_generation", 3},
      {"endpoint", "wss://10.0.0.2:9443/tracker/v1"},
      {"connect_token", "tok"},
      {"restore_required", false},
  });
  json::Value grant = grant_object(dou_rules());
  // Appends without looking for duplicates, which works because the two sets of keys have no name
  // in common.
  for (auto& member : grant.members()) route.members().push_back(member);
  return route;
}

// Takes the object by value, so the caller's copy keeps its members and can serve the next row. A
// key that isn't there removes nothing.
json::Value without(json::Value object, std::initializer_list<std::string_view> keys) {
  auto& members = object.members();
  for (auto key : keys) {
    std::erase_if(members, [&](const json::Member& m) { return m.first == key; });
  }
  return object;
}

// Also works on a copy. It serves both to add a key (`token`, `future_field`) and to change one
// already present (`sid`); nested calls change several.
json::Value with(json::Value object, std::string key, json::Value value) {
  object.set(std::move(key), std::move(value));
  return object;
}

TEST(GrantReaders, ReadFlattenedRecordsStrictly) {
  // An unknown key must not fail the read, so the service can add members without breaking this
  // client. Strictness applies to the known keys.
  auto route = Route::deserialize(with(route_object(), "future_field", json::Value::array({1})));
  ASSERT_TRUE(route.has_value()) << route.error().full_text();
  EXPECT_EQ(route->server_instance_generation, 3u);
  EXPECT_EQ(route->grant.server_id, "node-1");
  EXPECT_EQ(route->grant.expires_at, 1600);

  // `error` is only a part of the expected message, and `lease` picks the reader that gets `data`.
  struct Case {
    const char* what;
    json::Value data;
    bool lease;
    const char* error;
  };
  // A lease is flat as well: the grant's keys plus `token`.
  json::Value lease = with(grant_object(std::nullopt), "token", "t");
  // The first two rows remove two keys each to pin which one is reported: `restore_required`
  // before `sid`, since the route's own keys come before the grant's, then `server_id` before
  // `ai_advice_enabled`. The numbers sit just past their types: 4294967296 is 2^32, one above the
  // largest u32, and 9223372036854775808 is 2^63, one above the largest i64. 1700000000.0 is
  // refused although it is whole, because it is held as floating point.
  const Case cases[] = {
      {"outer key missing first", without(route_object(), {"restore_required", "sid"}), false,
       "missing field `restore_required`"},
      {"grant key missing", without(route_object(), {"ai_advice_enabled", "server_id"}), false,
       "missing field `server_id`"},
      {"fractional time", with(route_object(), "expires_at", 1700000000.0), false,
       "invalid type: floating point"},
      {"negative generation", with(route_object(), "session_generation", -1), false,
       "invalid value: integer `-1`, expected u64"},
      {"version over u32", with(route_object(), "protocol_version", std::uint64_t{4294967296}),
       false, "invalid value: integer `4294967296`, expected u32"},
      {"time over i64", with(route_object(), "server_time", std::uint64_t{9223372036854775808u}),
       false, "expected i64"},
      {"null string", with(route_object(), "endpoint", nullptr), false,
       "invalid type: null, expected a string"},
      {"not an object", json::Value::array(), false, "expected struct Route"},
      {"lease token null", with(lease, "token", nullptr), true,
       "invalid type: null, expected a string"},
      {"lease token missing", without(lease, {"token"}), true, "missing field `token`"},
  };
  for (const auto& c : cases) {
    // Starts out as a success and brings both readers' outcomes to one type, so a reader that
    // wrongly accepts the data is caught by the assertion below.
    Result<void> result;
    if (c.lease) {
      auto r = Lease::deserialize(c.data);
      if (!r) result = fail(r.error());
    } else {
      auto r = Route::deserialize(c.data);
      if (!r) result = fail(r.error());
    }
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_NE(result.error().full_text().find(c.error), std::string::npos)
        << c.what << ": " << result.error().full_text();
  }
  // The same lease unchanged, which shows that the two lease rows failed because of their `token`
  // and nothing else.
  auto good_lease = Lease::deserialize(lease);
  ASSERT_TRUE(good_lease.has_value());
  EXPECT_EQ(good_lease->token, "t");
}

// `validate` reports one error, that of the first group to fail. Rows named "beats" break two
// groups at once and expect the earlier group's message, which fixes the order identity, release,
// compatibility, times.
TEST(GrantValidate, ChecksTheGroupsInOrder) {
  const std::optional<protocol::AiRuleList> rules = dou_rules();
  // Taken from the registry because the release message quotes both sides: the service's release
  // and the one this client needs.
  const std::string release = protocol::registry().release.identity;
  // In order: the service returned an invalid session, the node's game or protocol doesn't fit
  // this client, and the credential's validity period is abnormal.
  constexpr const char* kInvalid = "记牌服务返回了无效会话";
  constexpr const char* kIncompatible = "节点玩法或协议与当前客户端不兼容";
  constexpr const char* kTimes = "记牌凭证有效期异常";
  // `rules` goes to `validate` and is in each row the list the grant was built for, so a mismatch
  // comes only from the members the row changes.
  struct Case {
    const char* what;
    json::Value grant;
    std::optional<protocol::AiRuleList> rules;
    std::string error;  // empty: passes
  };
  const json::Value base = grant_object(rules);
  // With s, r and e for server, refresh and expiry time, the last rows pin s > 0, s <= r < e and e
  // - s <= 600. The row "s = 0" uses r = 0 and e = 10, so only the zero start is wrong. In
  // "extremes" e - s would be 2^64 - 1, too large for a signed 64-bit integer, and must still end
  // in the times error. AI advice may be off while rules exist, but not on without them.
  const Case cases[] = {
      {"matching", base, rules, ""},
      {"32 zero digits", with(base, "sid", std::string(32, '0')), rules, ""},
      {"braced upper case", with(base, "sid", "{0F8FAD5B-D9CB-469F-A165-70867728950E}"), rules, ""},
      {"urn", with(base, "sid", "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"), rules, ""},
      {"three letters", with(base, "sid", "abc"), rules, kInvalid},
      {"urn prefix in capitals", with(base, "sid", "URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e"),
       rules, kInvalid},
      {"simple form in braces", with(base, "sid", "{" + std::string(32, '0') + "}"), rules,
       kInvalid},
      {"hyphen misplaced", with(base, "sid", "0f8fad5bd-9cb-469f-a165-70867728950e"), rules,
       kInvalid},
      {"empty server", with(base, "server_id", ""), rules, kInvalid},
      {"session generation 0", with(base, "session_generation", 0), rules, kInvalid},
      {"connection generation 0", with(base, "connection_generation", 0), rules, kInvalid},
      {"invalid beats release",
       with(with(base, "sid", "x"), "runtime_profile_release_identity", "r0"), rules, kInvalid},
      {"other release", with(base, "runtime_profile_release_identity", "rules-r0"), rules,
       "桌面版与记牌服务的规则表不兼容（服务端 rules-r0，客户端需要 " + release + "）"},
      {"release beats compatibility",
       with(with(base, "runtime_profile_release_identity", "r0"), "protocol_version", 999), rules,
       "桌面版与记牌服务的规则表不兼容（服务端 r0，客户端需要 " + release + "）"},
      {"protocol", with(base, "protocol_version", 999), rules, kIncompatible},
      {"encoding", with(base, "observation_encoding_version", 999), rules, kIncompatible},
      {"client profile", with(base, "client_profile_id", "dou_dizhu/two_player"), rules,
       kIncompatible},
      {"runtime identity", with(base, "runtime_profile_identity", "x"), rules, kIncompatible},
      {"runtime digest", with(base, "runtime_profile_digest", "sha256:00"), rules, kIncompatible},
      {"ai digest", with(base, "ai_profile_digest", "sha256:00"), rules, kIncompatible},
      {"advice without rules", with(grant_object(std::nullopt), "ai_advice_enabled", true),
       std::nullopt, kIncompatible},
      {"no advice with rules", with(base, "ai_advice_enabled", false), rules, ""},
      {"no rules", grant_object(std::nullopt), std::nullopt, ""},
      {"compatibility beats times", with(with(base, "protocol_version", 999), "server_time", 0),
       rules, kIncompatible},
      {"e - s = 600", base, rules, ""},
      {"r = s", with(base, "refresh_after", 1000), rules, ""},
      {"e - s = 601", with(base, "expires_at", 1601), rules, kTimes},
      {"r = e", with(base, "refresh_after", 1600), rules, kTimes},
      {"r < s", with(base, "refresh_after", 999), rules, kTimes},
      {"s = 0", with(with(with(base, "server_time", 0), "refresh_after", 0), "expires_at", 10),
       rules, kTimes},
      {"extremes",
       with(with(with(base, "server_time", std::numeric_limits<std::int64_t>::min()),
                 "refresh_after", 0),
            "expires_at", std::numeric_limits<std::int64_t>::max()),
       rules, kTimes},
  };
  for (const auto& c : cases) {
    auto grant = Grant::deserialize(c.grant);
    // Even zero generations, an empty server id or a malformed `sid` must get through the reader;
    // otherwise the row would never reach `validate`.
    ASSERT_TRUE(grant.has_value()) << c.what << ": " << grant.error().full_text();
    auto checked = grant->validate(three_player(), c.rules);
    if (c.error.empty()) {
      EXPECT_TRUE(checked.has_value()) << c.what << ": " << checked.error().full_text();
    } else {
      ASSERT_FALSE(checked.has_value()) << c.what;
      // Compares the whole message, unlike the reader test, since these texts are fixed apart from
      // the release names.
      EXPECT_EQ(checked.error().full_text(), c.error) << c.what;
    }
  }
}

TEST(NodeEndpoint, AcceptsOneShapeAndDowngradesOnlyOnLoopback) {
  auto https_origin = *parse_url("https://api.example.com/");
  // The only origin here that allows wss to become ws, and then only for a node that is on
  // loopback too. The last two rows each have just one side on loopback and keep wss.
  auto loopback_origin = *parse_url("http://127.0.0.1:8080/");
  struct Case {
    const Url* origin;
    const char* endpoint;
    const char* result;  // nullptr: "节点地址无效"
  };
  // Expected texts are in normal form: scheme and host in lower case, an empty user part dropped.
  // After the change to ws, port 80 disappears because it is that scheme's default, and an address
  // without a port stays without one, so it then means 80 and no longer 443.
  const Case cases[] = {
      {&https_origin, "wss://10.0.0.2:9443/tracker/v1", "wss://10.0.0.2:9443/tracker/v1"},
      {&https_origin, "WSS://Node.Example.com/tracker/v1", "wss://node.example.com/tracker/v1"},
      {&https_origin, "wss://10.0.0.2:9443/tracker/v1/", nullptr},
      {&https_origin, "ws://10.0.0.2:9443/tracker/v1", nullptr},
      {&https_origin, "wss://10.0.0.2:9443/tracker/v1?x=1", nullptr},
      {&https_origin, "wss://10.0.0.2:9443/tracker/v1#f", nullptr},
      {&https_origin, "wss://u@10.0.0.2:9443/tracker/v1", nullptr},
      {&https_origin, "wss://10.0.0.2:9443/tracker", nullptr},
      {&https_origin, "https://10.0.0.2/tracker/v1", nullptr},
      {&https_origin, "wss:/tracker/v1", nullptr},  // no host
      {&https_origin, "wss://:@10.0.0.2/tracker/v1", "wss://10.0.0.2/tracker/v1"},
      {&loopback_origin, "wss://localhost:80/tracker/v1", "ws://localhost/tracker/v1"},
      {&loopback_origin, "wss://localhost/tracker/v1", "ws://localhost/tracker/v1"},
      {&loopback_origin, "wss://localhost:9000/tracker/v1", "ws://localhost:9000/tracker/v1"},
      {&loopback_origin, "wss://127.0.0.1:9000/tracker/v1", "ws://127.0.0.1:9000/tracker/v1"},
      {&loopback_origin, "wss://[::1]:9000/tracker/v1", "ws://[::1]:9000/tracker/v1"},
      {&https_origin, "wss://localhost:9000/tracker/v1", "wss://localhost:9000/tracker/v1"},
      {&loopback_origin, "wss://10.0.0.2:9000/tracker/v1", "wss://10.0.0.2:9000/tracker/v1"},
  };
  for (const auto& c : cases) {
    auto url = validate_node_endpoint(*c.origin, c.endpoint);
    if (c.result != nullptr) {
      ASSERT_TRUE(url.has_value()) << c.endpoint << ": " << url.error().full_text();
      EXPECT_EQ(url->text(), c.result) << c.endpoint;
    } else {
      ASSERT_FALSE(url.has_value()) << c.endpoint;
      EXPECT_EQ(url.error().full_text(), "节点地址无效") << c.endpoint;
    }
  }
  // These fail as URLs before their shape is looked at (65536 is one above the highest port), so
  // the error must differ from the one for a well-formed address of the wrong shape.
  for (const char* text : {"::not a url", "wss://10.0.0.2:65536/tracker/v1"}) {
    auto unparsable = validate_node_endpoint(https_origin, text);
    ASSERT_FALSE(unparsable.has_value()) << text;
    EXPECT_NE(unparsable.error().full_text(), "节点地址无效") << text;
  }
}

}  // namespace
}  // namespace vantorel::control
