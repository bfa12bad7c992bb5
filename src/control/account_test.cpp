/*
 * Exercises the account side of the client at two levels. The first tests feed JSON text or
 * hand-built structs straight into the readers and conversions, with no client involved. The later
 * ones run a real ApiClient against a fake API, then look at what it returned and at the requests
 * the fake recorded. Their fixture gives the client a credential store that always fails, so a
 * login there succeeds with a notice and leaves nothing behind.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/json_reader.h"
#include "base/runtime.h"
#include "control/api_client.h"
#include "platform/credential_store.h"
#include "support/fake_api/fake_api.h"

namespace vantorel::control {
namespace {

using testing::FakeApi;
using testing::Reply;

// Parse errors and read errors come back through the same Result, so a test that only expects
// failure cannot tell which stage refused the text.
template <class T>
Result<T> read_text(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return fail(value.error());
  return json::read<T>(value->collapsed());
}

TEST(AccountRecords, InfoBecomesAnAccountRecord) {
  struct Case {
    const char* data;
    std::optional<std::string> user_id;
    std::string phone;
  };
  // Four kinds of row: no user_id at all, numbers turned into text, a usable string, and values
  // that count as no id. An unknown field such as "other" is ignored and does not fail the read.
  const Case cases[] = {
      {"{}", std::nullopt, ""},
      {"{\"user_id\":12345,\"phone\":\"138\"}", "12345", "138"},
      {"{\"user_id\":\"u-7\"}", "u-7", ""},
      {"{\"user_id\":-5}", "-5", ""},
      {"{\"user_id\":\"\"}", std::nullopt, ""},
      {"{\"user_id\":false}", std::nullopt, ""},
      {"{\"user_id\":null}", std::nullopt, ""},
      {"{\"user_id\":{\"a\":1}}", std::nullopt, ""},
      {"{\"user_id\":[1]}", std::nullopt, ""},
      {"{\"other\":1,\"phone\":\"1\"}", std::nullopt, "1"},
  };
  for (const auto& c : cases) {
    auto info = read_text<Info>(c.data);
    ASSERT_TRUE(info.has_value()) << c.data << ": " << info.error().full_text();
    EXPECT_EQ(AccountRecord::from_info(*info), (AccountRecord{c.user_id, c.phone})) << c.data;
  }
  // A missing phone reads as empty, as the first row shows, but an explicit null is a type error.
  EXPECT_FALSE(read_text<Info>("{\"phone\":null}").has_value());
}

TEST(AccountRecords, ReadersAreStrict) {
  struct Case {
    const char* what;
    // A plain function pointer works here because the two lambdas below capture nothing. Each
    // drops the record it read and keeps only success or the error, which gives both record types
    // one signature.
    Result<void> (*read)(std::string_view);
    const char* data;
    const char* error;  // nullptr: reads
  };
  auto challenge = [](std::string_view t) -> Result<void> {
    auto r = read_text<Challenge>(t);
    if (!r) return fail(r.error());
    return {};
  };
  auto release = [](std::string_view t) -> Result<void> {
    auto r = read_text<ReleaseChannel>(t);
    if (!r) return fail(r.error());
    return {};
  };
  // Left open after x on purpose, so that y_missing can close the tile without a y and still be
  // valid JSON.
  const std::string tile = "\"tile\":{\"image\":\"\",\"width\":1,\"height\":1,\"x\":0";
  // These strings must outlive the table below, which holds only their c_str() pointers.
  const std::string y_missing = "{\"key\":\"k\",\"image\":\"\"," + tile + "}}";
  const std::string width_negative =
      "{\"key\":\"k\",\"image\":\"\",\"tile\":{\"image\":\"\",\"width\":-1,\"height\":1,\"x\":0,"
      "\"y\":0}}";
  const std::string width_fraction =
      "{\"key\":\"k\",\"image\":\"\",\"tile\":{\"image\":\"\",\"width\":1.5,\"height\":1,\"x\":0,"
      "\"y\":0}}";
  // The expected texts are fragments of the full message. They pin the field name, the type the
  // reader wanted and the record name it was given, so renaming a record in its reader breaks a
  // row here. Rows with nullptr show what may be left out: production may be missing or null,
  // while the defaulted fields may be missing but not null.
  const Case cases[] = {
      {"tile without y", challenge, y_missing.c_str(), "missing field `y`"},
      {"width -1", challenge, width_negative.c_str(), "invalid value: integer `-1`, expected u32"},
      {"width 1.5", challenge, width_fraction.c_str(),
       "invalid type: floating point `1.5`, expected u32"},
      {"challenge not an object", challenge, "[]",
       "invalid type: sequence, expected struct Challenge"},
      {"channel minimal", release, "{\"available\":false}", nullptr},
      {"channel production null", release, "{\"available\":true,\"production\":null}", nullptr},
      {"channel without available", release, "{}", "missing field `available`"},
      {"update_required null", release, "{\"available\":true,\"update_required\":null}",
       "invalid type: null, expected a boolean"},
      {"min version null", release, "{\"available\":true,\"min_supported_version_code\":null}",
       "invalid type: null, expected i64"},
      {"production without notes", release,
       "{\"available\":true,\"production\":{\"version_code\":19,\"version_name\":\"0.1.19\","
       "\"asset_sha256\":\"ab\",\"asset_byte_size\":10,\"download_url\":\"https://d/x\"}}",
       nullptr},
      {"notes null", release,
       "{\"available\":true,\"production\":{\"version_code\":19,\"version_name\":\"0.1.19\","
       "\"release_notes\":null,\"asset_sha256\":\"ab\",\"asset_byte_size\":10,"
       "\"download_url\":\"https://d/x\"}}",
       "invalid type: null, expected a string"},
      {"production not an object", release, "{\"available\":true,\"production\":3}",
       "invalid type: integer `3`, expected struct ReleaseProduction"},
  };
  for (const auto& c : cases) {
    auto result = c.read(c.data);
    if (c.error == nullptr) {
      EXPECT_TRUE(result.has_value()) << c.what << ": " << result.error().full_text();
    } else {
      // ASSERT rather than EXPECT, because the next check calls error(), which is valid only on a
      // failed result.
      ASSERT_FALSE(result.has_value()) << c.what;
      EXPECT_NE(result.error().full_text().find(c.error), std::string::npos)
          << c.what << ": " << result.error().full_text();
    }
  }
  // The table proves only that the minimal channel reads; this checks the values that the missing
  // fields fall back to.
  auto channel = read_text<ReleaseChannel>("{\"available\":false}");
  ASSERT_TRUE(channel.has_value());
  EXPECT_FALSE(channel->update_required);
  EXPECT_EQ(channel->min_supported_version_code, 0);
  EXPECT_FALSE(channel->production.has_value());
}

TEST(Puzzle, ChecksTheTileAgainstTheCaptchaSpace) {
  // Both pictures are valid Base64, one behind a data prefix and one bare, so a refusal in the
  // table can come only from the tile's numbers.
  auto challenge_with = [](std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
    return Challenge{"k", "data:image/png;base64,AAEC", Tile{"AwQF", w, h, x, y}};
  };
  struct Case {
    std::uint32_t w, h, x, y;
    bool ok;
  };
  // The accepted rows sit right on the limits: 300 x 240 at the origin fills the space, and 260 +
  // 40 = 300 with 200 + 40 = 240 touches both far edges. One more in either direction is refused.
  // In the last row x + width would wrap to 39 in 32 bits and look valid if the check added them.
  const Case cases[] = {
      {1, 1, 0, 0, true},       {300, 240, 0, 0, true},
      {40, 40, 260, 200, true}, {0, 10, 0, 0, false},
      {10, 0, 0, 0, false},     {301, 10, 0, 0, false},
      {10, 241, 0, 0, false},   {40, 40, 261, 0, false},
      {40, 40, 0, 201, false},  {40, 40, 4294967295u, 0, false},
  };
  for (const auto& c : cases) {
    auto puzzle = Puzzle::from_challenge(challenge_with(c.w, c.h, c.x, c.y));
    EXPECT_EQ(puzzle.has_value(), c.ok) << c.w << "x" << c.h << "+" << c.x << "+" << c.y;
  }
  // The three bytes of each picture differ, so a swap of background and tile would show.
  auto puzzle = Puzzle::from_challenge(challenge_with(40, 40, 1, 2));
  ASSERT_TRUE(puzzle.has_value());
  EXPECT_EQ(puzzle->background, (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(puzzle->tile_image, (std::vector<std::uint8_t>{3, 4, 5}));
  auto bad_picture = challenge_with(40, 40, 0, 0);
  // Three characters without padding are not a full Base64 group, so decoding fails although the
  // tile itself fits.
  bad_picture.image = "AAE";
  EXPECT_FALSE(Puzzle::from_challenge(bad_picture).has_value());
}

// A credential store that refuses every call, for the one path where storing fails.
class RefusingStore final : public platform::CredentialStore {
 public:
  Result<std::optional<std::string>> load(std::string_view, std::string_view) override {
    return fail("locked");
  }
  Result<void> store(std::string_view, std::string_view, std::string_view) override {
    return fail("locked");
  }
  Result<void> remove(std::string_view, std::string_view) override { return fail("locked"); }
};

struct AccountCalls : ::testing::Test {
  // Each call builds a new client, but all of them talk to the one api member, so requests from
  // several clients end up in a single log. The injected store also keeps the tests away from the
  // system's credential store.
  ApiClient client() {
    auto settings = api.client_settings();
    settings.credentials = std::make_shared<RefusingStore>();
    auto made = ApiClient::create(settings);
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_TRUE(made.has_value());
    return *made;
  }
  FakeApi api;
};

TEST_F(AccountCalls, SendTheirWireForms) {
  // The temporary client lives until the end of the full expression, so it is still there while
  // block_on runs the coroutine.
  auto puzzle = block_on(client().fetch_captcha());
  ASSERT_TRUE(puzzle.has_value()) << puzzle.error().full_text();
  EXPECT_EQ(puzzle->key, "captcha-key-1");
  ASSERT_TRUE(block_on(client().request_sms_code("13800000000", "captcha-key-1", 120, 80)));
  auto account = block_on(client().account_info("sess-9"));
  ASSERT_TRUE(account.has_value());
  EXPECT_EQ(*account, (AccountRecord{"12345", "13800000000"}));
  auto channel = block_on(client().release_channel(18));
  ASSERT_TRUE(channel.has_value()) << channel.error().full_text();

  const auto logged = api.requests();
  // Stops the test before the indexing below could run past the end of the log.
  ASSERT_EQ(logged.size(), 4u);
  EXPECT_EQ(logged[0].method, "GET");
  EXPECT_EQ(logged[0].target, "/captcha/picture");
  EXPECT_FALSE(logged[0].header("Session-Id"));
  EXPECT_EQ(logged[1].target, "/captcha/sms");
  // The slider position travels as JSON text inside a JSON string, hence the doubled escaping.
  EXPECT_EQ(logged[1].body,
            "{\"phone\":\"13800000000\",\"key\":\"captcha-key-1\",\"payload\":\"{\\\"x\\\":120,"
            "\\\"y\\\":80}\"}");
  EXPECT_FALSE(logged[1].header("Session-Id"));
  EXPECT_EQ(logged[2].target, "/user/info");
  EXPECT_EQ(logged[2].body, "{}");
  // body shows the readable text and raw_body what was sent; the two differ because this call
  // encrypts its payload.
  EXPECT_NE(logged[2].raw_body, "{}");
  EXPECT_EQ(logged[2].header("Session-Id"), "sess-9");
  EXPECT_EQ(logged[3].target,
            "/web/app-releases/v1/channels/windows/production?current_version_code=18");
  // The release query is a GET with no body, so neither a payload nor a Content-Type may appear.
  EXPECT_EQ(logged[3].raw_body, "");
  EXPECT_FALSE(logged[3].header("Content-Type"));
}

TEST_F(AccountCalls, ReleaseChannelRefusesAnEncryptedReply) {
  // The content is a valid envelope once decrypted, but release_channel asks for a plain exchange.
  // The ciphertext therefore reaches the envelope parser untouched and is reported as unreadable
  // together with the HTTP status.
  api.script(
      "GET", "/web/app-releases/v1/channels/windows/production",
      Reply::raw(200, control::encrypt_payload(testing::test_payload_keys(),
                                               "{\"code\":0,\"data\":{\"available\":true}}")));
  auto channel = block_on(client().release_channel(18));
  ASSERT_FALSE(channel.has_value());
  EXPECT_EQ(channel.error().full_text(), "服务返回了无法读取的响应（HTTP 200）");
}

TEST_F(AccountCalls, LoginChecksTheSessionIdAndReportsAForgottenLogin) {
  struct Case {
    std::string id;
    bool accepted;
  };
  // The limits are tested from both sides with 512 and 513 characters. The others each break the
  // visible ASCII rule in one way: a line break that would split the request header, a space, DEL,
  // and non-ASCII text.
  const Case cases[] = {
      {std::string(512, 's'), true},
      {std::string(513, 's'), false},
      {"", false},
      {"abc\r\nX-Evil: 1", false},
      {"abc def", false},
      {"abc\x7f", false},
      {"登录", false},
  };
  for (const auto& c : cases) {
    api.script("POST", "/user/login", Reply::ok(json::Value::object({{"session_id", c.id}})));
    auto outcome = block_on(client().login_with_code("13800000000", "123456"));
    if (c.accepted) {
      ASSERT_TRUE(outcome.has_value()) << outcome.error().full_text();
      EXPECT_EQ(outcome->session_id, c.id);
      // The refusing store makes saving fail on each accepted login, which must still hand back
      // the session id and only add this notice.
      EXPECT_EQ(outcome->notice, "已登录，但没能记住登录状态，下次打开需要重新登录");
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.id.size();
      EXPECT_EQ(outcome.error().full_text(), "登录响应缺少凭证");
    }
  }
  EXPECT_EQ(api.requests().front().body, "{\"phone\":\"13800000000\",\"payload\":\"123456\"}");

  // With the field absent, reading the record fails before the id check is reached, so the message
  // differs from the one for an empty id.
  api.script("POST", "/user/login", Reply::ok(json::Value::object()));
  auto missing = block_on(client().login_with_code("13800000000", "123456"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().full_text(), "missing field `session_id`");
}

TEST_F(AccountCalls, RefusalsCarryTheApiCode) {
  api.script("POST", "/captcha/sms", Reply::envelope(1001, "验证码错误"));
  auto sms = block_on(client().request_sms_code("13800000000", "k", 1, 2));
  ASSERT_FALSE(sms.has_value());
  // Checked before the pointer is used: an error that is not a rejection would yield null here.
  ASSERT_NE(sms.error().find_rejection(), nullptr);
  EXPECT_EQ(sms.error().find_rejection()->code, 1001);
  EXPECT_EQ(sms.error().full_text(), "验证码错误");
}

}  // namespace
}  // namespace vantorel::control
