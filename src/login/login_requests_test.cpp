// The login requests against the fake account API on loopback: encrypted both ways, one attempt
// each, the captcha turned into decoded pictures on the runtime, the answer's payload text, and
// the session id written to the credential store.
#include "login/login_requests.h"

#include <gtest/gtest.h>

#include <future>

#include "base/runtime.h"
#include "login/login_texts.h"
#include "login/testing/login_harness_test.h"

namespace vantorel::login {
namespace {

using testing::captcha_reply;
using testing::CaptchaSpec;
using testing::FakeApi;
using testing::MemoryStore;
using testing::Reply;

// Runs each login request against a fake API on loopback and checks both sides of the exchange:
// the result the caller gets and the request the API logged. A test first scripts the reply, then
// runs the request to its end with `block_on`, then reads the log, so the script must come before
// the call. Each call of `client()` builds a new client, but all of them share the fixture's API
// and credential store, which is how a session saved by one client can be read by the next. The
// last test uses the callback runner instead of `block_on`.
struct LoginRequests : ::testing::Test {
  control::ApiClient client(std::chrono::milliseconds timeout = std::chrono::seconds(8)) {
    auto settings = api.client_settings(timeout);
    settings.credentials = store;
    settings.credential_service = "app.vantorel.login-test";
    auto made = control::ApiClient::create(settings);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a client.
    EXPECT_TRUE(made.has_value());
    return *made;
  }
  FakeApi api;
  // Shared with every client made here, so a test can change the store's behaviour between two
  // requests and the next client meets it.
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
};

TEST_F(LoginRequests, CaptchaArrivesWithItsPicturesDecoded) {
  api.script("GET", "/captcha/picture", captcha_reply(CaptchaSpec{.key = "k-7", .x = 33}));
  auto puzzle = block_on(fetch_captcha(client()));
  ASSERT_TRUE(puzzle.has_value()) << puzzle.error().full_text();
  EXPECT_EQ(puzzle->challenge.key, "k-7");
  EXPECT_EQ(puzzle->tile().x, 33u);
  // Both pictures must exist before their sizes are read; ASSERT ends the test here instead of
  // following a null pointer.
  ASSERT_TRUE(puzzle->background && puzzle->piece);
  EXPECT_EQ(puzzle->background->width(), 300u);
  EXPECT_EQ(puzzle->background->height(), 240u);
  EXPECT_EQ(puzzle->piece->width(), 40u);
  const auto logged = api.requests_to("/captcha/picture");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "GET");
  EXPECT_FALSE(logged[0].header("Session-Id"));
}

TEST_F(LoginRequests, CaptchaRepliesThatCannotBecomeAPuzzle) {
  // A picture that does decode. As the piece in the "background not a picture" case it leaves the
  // background as the only thing that can fail.
  const std::string png = testing::png_base64(testing::flat(4, 4, 0xFFFFFF));
  struct Case {
    const char* name;
    Reply reply;
    std::string message;
  };
  // The cases fail at different stages. A tile 40 wide at x 261 would end at 301, one past the 300
  // wide picture. Its pictures are "!!", which is not base64, so getting the size message also
  // shows that the size is checked before any picture is decoded. The refused case carries the
  // service's own message through unchanged.
  const Case cases[] = {
      {"no tile", Reply::ok(json::Value::object({{"key", "k"}, {"image", png}})),
       "missing field `tile`"},
      {"negative x",
       Reply::envelope_json("{\"code\":0,\"data\":{\"key\":\"k\",\"image\":\"\",\"tile\":{"
                            "\"image\":\"\",\"width\":1,\"height\":1,\"x\":-1,\"y\":0}}}"),
       "invalid value: integer `-1`, expected u32"},
      {"tile past the right edge",
       Reply::ok(testing::challenge_data("k", "!!", "!!", 40, 40, 261, 0)),
       std::string(texts::kCaptchaSize)},
      {"background not a picture",
       Reply::ok(testing::challenge_data("k", "AAAA", png, 40, 40, 0, 0)),
       std::string(texts::kCaptchaPictureFormat)},
      {"refused", Reply::envelope(10008, "请求过于频繁"), "请求过于频繁"},
  };
  for (const Case& c : cases) {
    api.script("GET", "/captcha/picture", c.reply);
    auto puzzle = block_on(fetch_captcha(client()));
    ASSERT_FALSE(puzzle.has_value()) << c.name;
    EXPECT_EQ(puzzle.error().error().message(), c.message) << c.name;
  }
}

TEST_F(LoginRequests, SmsAnswerIsAJsonTextInsideTheBodyAndItsDataIsIgnored) {
  api.script("POST", "/captcha/sms", Reply::ok(json::Value::object({{"anything", 1}})));
  ASSERT_TRUE(block_on(request_sms_code(client(), "13800138000", "k-1", 0, 120)));
  // A reply with no `data` member at all counts as success too, just like the one above with a
  // member nobody asked for.
  api.script("POST", "/captcha/sms", Reply::envelope_json("{\"code\":0}"));
  ASSERT_TRUE(block_on(request_sms_code(client(), "13800138000", "k-2", 5, 6)));
  const auto logged = api.requests_to("/captcha/sms");
  ASSERT_EQ(logged.size(), 2u);
  // `payload` is a string that holds JSON, not a nested object, so its quotes are escaped inside
  // the outer body. x 0 and y 120 become {"x":0,"y":120} before that escaping.
  EXPECT_EQ(
      logged[0].body,
      "{\"phone\":\"13800138000\",\"key\":\"k-1\",\"payload\":\"{\\\"x\\\":0,\\\"y\\\":120}\"}");
  EXPECT_NE(logged[0].raw_body, logged[0].body);  // encrypted on the wire
  EXPECT_FALSE(logged[0].header("Session-Id"));
}

TEST_F(LoginRequests, LoginKeepsTheSessionAndSaysWhenItCouldNotBeKept) {
  api.script("POST", "/user/login", Reply::ok(json::Value::object({{"session_id", "s-1"}})));
  auto kept = block_on(login_with_code(client(), "13800138000", "123456"));
  ASSERT_TRUE(kept.has_value()) << kept.error().full_text();
  EXPECT_EQ(kept->session_id, "s-1");
  EXPECT_FALSE(kept->notice);
  // Read through a new client, so the value comes from the shared store and not from the memory of
  // the client that logged in.
  EXPECT_EQ(*client().load_session(), "s-1");

  // From here on the store turns writes down. The login itself still succeeds and only gains a
  // notice.
  store->refuse = true;
  api.script("POST", "/user/login", Reply::ok(json::Value::object({{"session_id", "s-2"}})));
  auto forgotten = block_on(login_with_code(client(), "13800138000", "123456"));
  ASSERT_TRUE(forgotten.has_value());
  EXPECT_EQ(forgotten->notice, texts::kNotRemembered);
  // The refused write of "s-2" leaves the earlier session in place.
  EXPECT_EQ(*client().load_session(), "s-1");

  // An empty session id is treated like a missing one: the login fails although the reply's code
  // says success.
  api.script("POST", "/user/login", Reply::ok(json::Value::object({{"session_id", ""}})));
  auto empty = block_on(login_with_code(client(), "13800138000", "123456"));
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().full_text(), texts::kMissingCredential);
}

TEST_F(LoginRequests, EachRequestMakesOneAttemptWithinTheClientsTimeOut) {
  // A refusal the service marks as worth retrying, and a service that never answers: neither is
  // tried again.
  api.script("POST", "/captcha/sms", Reply::envelope(5, "服务繁忙", {}, 503));
  auto busy = block_on(request_sms_code(client(), "13800138000", "k", 1, 2));
  ASSERT_FALSE(busy.has_value());
  EXPECT_TRUE(busy.error().is_retryable());
  api.script("POST", "/user/login", Reply::hanging());
  // The short time-out replaces the default of 8 seconds, so the reply that never comes ends the
  // request after about 300 ms.
  auto silent =
      block_on(login_with_code(client(std::chrono::milliseconds(300)), "13800138000", "123456"));
  ASSERT_FALSE(silent.has_value());
  EXPECT_TRUE(silent.error().is_transport());
  EXPECT_EQ(silent.error().error().message(), "无法连接账号或记牌服务");
  // Counted after both calls have returned, so a second attempt made within either call would show
  // up here.
  EXPECT_EQ(api.requests_to("/captcha/sms").size(), 1u);
  EXPECT_EQ(api.requests_to("/user/login").size(), 1u);
}

TEST_F(LoginRequests, TheRuntimeRunnerCallsBackOnceFromItsOwnThread) {
  api.script("GET", "/captcha/picture", captcha_reply());
  std::promise<std::pair<bool, std::thread::id>> answered;
  // The callback writes to a local of this test by reference, so the test has to wait for it
  // before it returns. A promise takes one value only: a second call would make `set_value` throw.
  runtime_login_requests()->fetch_captcha(client(), [&](control::ApiResult<Puzzle> result) {
    answered.set_value({result.has_value(), std::this_thread::get_id()});
  });
  auto future = answered.get_future();
  // Longer than the client's 8 second time-out, so a slow request would arrive as a failed result
  // before this wait gives up.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  const auto [ok, thread] = future.get();
  EXPECT_TRUE(ok);
  EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace vantorel::login
