// The login view's flow against the fake account API on loopback, in a headless window shaped
// like the console's login card: validation and focus, the captcha, the SMS code with its
// countdown, the login and its event, failures in the program's words, and requests that never
// overlap.
#include "login/login_view.h"

#include <gtest/gtest.h>

#include "login/login_texts.h"
#include "login/testing/login_harness_test.h"

namespace vantorel::login {
namespace {

using testing::captcha_reply;
using testing::CaptchaSpec;
using testing::LoginHarness;
using testing::Reply;
using namespace std::chrono_literals;

// PieceTables proves this number valid, and its masked form 138****8000 comes back in the login
// event.
constexpr const char* kPhone = "13800138000";

// Compares the end of what focused() returns, so the id may stand behind a longer path. An id that
// is itself the ending of another id would match as well.
bool focused_on(LoginHarness& h, std::string_view id) {
  return h.t().focused(h.window()).ends_with(id);
}

// The payload is JSON text carried as a string inside the outer JSON, hence the escaped inner
// quotes. For 120 and 80 it reads {\"x\":120,\"y\":80}. The test compares whole bodies as strings,
// so the order of the fields and the missing spaces count too.
std::string sms_body(std::uint32_t x, std::uint32_t y, std::string_view key = "captcha-key-1") {
  return "{\"phone\":\"" + std::string(kPhone) + "\",\"key\":\"" + std::string(key) +
         "\",\"payload\":\"{\\\"x\\\":" + std::to_string(x) + ",\\\"y\\\":" + std::to_string(y) +
         "}\"}";
}

TEST(LoginValidation, PieceTables) {
  // A valid number is eleven ASCII digits. The last row has eleven full-width digits and still
  // fails, so looking like a digit is not enough.
  struct Phone {
    const char* text;
    bool valid;
  };
  for (const Phone& c : {Phone{"13800138000", true}, Phone{"", false}, Phone{"1380013800", false},
                         Phone{"138001380001", false}, Phone{"1380013800a", false},
                         Phone{"１３８００１３８０００", false}}) {
    EXPECT_EQ(is_valid_phone(c.text), c.valid) << c.text;
  }
  // Length is counted in characters, not bytes, with 6 and 16 accepted and 5 and 17 refused. Six
  // emoji take 24 bytes and pass, while five Chinese characters take 15 bytes and fail. Trimming
  // covers Unicode blanks such as U+3000 and leaves inner spaces alone, so "12 3456" counts as
  // seven characters.
  struct Code {
    const char* text;
    const char* trimmed;
    bool valid;
  };
  for (const Code& c : {
           Code{"123456", "123456", true},
           Code{"  123456  ", "123456", true},
           Code{"\u3000\u00A0123456\u2003", "123456", true},
           Code{"12 3456", "12 3456", true},
           Code{"12345", "12345", false},
           Code{"   ", "", false},
           Code{"", "", false},
           Code{"1234567890123456", "1234567890123456", true},
           Code{"12345678901234567", "12345678901234567", false},
           Code{"😀😀😀😀😀😀", "😀😀😀😀😀😀", true},
           Code{"验证码一二", "验证码一二", false},
       }) {
    EXPECT_EQ(trimmed_code(c.text), c.trimmed) << c.text;
    // Validity is asked of the trimmed text. Asked of the raw text, a row of blanks long enough
    // could pass for a code.
    EXPECT_EQ(is_valid_code(trimmed_code(c.text)), c.valid) << c.text;
  }
  EXPECT_EQ(account_label("13800138000"), "138****8000");
}

TEST(LoginValidation, RefusedInputNamesTheFieldFocusesItAndSendsNothing) {
  // Each row gives the form's content, the button pressed, and the field that must take both the
  // message and the focus. The last row has a bad number and a bad code at once: the number is
  // reported, so it is checked before the code.
  struct Case {
    const char* name;
    const char* phone;
    bool consent;
    const char* code;
    bool login;  // the 登录 button, else 获取验证码
    LoginField field;
    const char* focused;
  };
  const Case cases[] = {
      {"empty phone", "", true, "", false, LoginField::Phone, "phone-input"},
      {"ten digits", "1380013800", true, "", false, LoginField::Phone, "phone-input"},
      {"no consent", kPhone, false, "", false, LoginField::Consent, "consent"},
      {"login without consent", kPhone, false, "123456", true, LoginField::Consent, "consent"},
      {"five characters", kPhone, true, "12345", true, LoginField::Code, "code-input"},
      {"empty code", kPhone, true, "", true, LoginField::Code, "code-input"},
      {"phone before code", "138", true, "12345", true, LoginField::Phone, "phone-input"},
  };
  for (const Case& c : cases) {
    // A fresh harness for each row, so that the empty request list and the error belong to this
    // row alone.
    LoginHarness h;
    h.type_phone(c.phone);
    // The consent starts unticked and tick_consent toggles it, so a row without consent simply
    // leaves it alone.
    if (c.consent) h.tick_consent();
    if (*c.code) h.type_code(c.code);
    // The resend button is found by its id, because its label changes with the countdown.
    ASSERT_TRUE(h.t().click(h.window(), c.login ? "登录" : "resend")) << c.name;
    EXPECT_EQ(h.login().error(), c.field) << c.name;
    EXPECT_TRUE(focused_on(h, c.focused)) << c.name << ": " << h.t().focused(h.window());
    // Not busy and no request recorded: the input is checked before anything is started, so a
    // refusal leaves nothing to wait for.
    EXPECT_FALSE(h.login().busy()) << c.name;
    EXPECT_TRUE(h.api().requests().empty()) << c.name;
    EXPECT_NE(h.window().find("field-error"), nullptr) << c.name;
  }
}

TEST(LoginValidation, MessagesGoWhenTheirInputIsFixed) {
  LoginHarness h;
  h.type_phone(kPhone);
  ASSERT_TRUE(h.t().click(h.window(), "resend"));
  ASSERT_EQ(h.login().error(), LoginField::Consent);
  h.tick_consent();
  EXPECT_FALSE(h.login().error());
  h.tick_consent();  // unticking brings nothing back
  EXPECT_FALSE(h.login().error());

  // The box was unticked just above. Ticking it again leaves the missing code as the one fault
  // that 登录 can report.
  h.tick_consent();
  ASSERT_TRUE(h.t().click(h.window(), "登录"));
  ASSERT_EQ(h.login().error(), LoginField::Code);
  // The refused login moved the focus to the code field, so this character lands there. "1" is
  // still no valid code: an edit clears the message, whether or not the new text would pass.
  h.t().type_text(h.window(), "1");
  EXPECT_FALSE(h.login().error());

  // The code is now "1", too short, so the same message comes back on the next attempt.
  ASSERT_TRUE(h.t().click(h.window(), "登录"));
  ASSERT_EQ(h.login().error(), LoginField::Code);
  h.type_phone("1");  // an edit of the number clears every message and empties the code
  EXPECT_FALSE(h.login().error());
  EXPECT_EQ(h.code_text(), "");
}

TEST(LoginFlow, FromNumberToLoggedIn) {
  LoginHarness h;
  // Held, so the busy state is seen however fast the reply would come.
  auto captcha = h.hold("GET", "/captcha/picture", captcha_reply());
  h.type_phone(kPhone);
  h.tick_consent();
  EXPECT_EQ(h.login().resend_state(h.app().now(), h.app()),
            (ResendState{"获取验证码", widgets::ACCENT, true}));
  ASSERT_TRUE(h.t().click(h.window(), "resend"));
  EXPECT_TRUE(h.login().busy());
  // Waits until the request has reached the fake API before the gate lets the held reply go.
  h.wait_requests(1);
  captcha->open();
  h.wait_idle("the captcha");
  ASSERT_TRUE(h.login().puzzle().has_value()) << h.login().notice();
  // The knob is an offset from the tile's own x, so 0 means the piece lies where the challenge put
  // it, not at the left end of the track.
  EXPECT_EQ(h.login().knob(), 0);
  EXPECT_NE(h.window().find("puzzle-knob"), nullptr);
  EXPECT_EQ(h.window().find("phone"), nullptr);  // the captcha stands in for the form

  // The ids are read now because the puzzle is gone once the SMS request succeeds, and they are
  // needed afterwards to check which images were released.
  const std::uint64_t background = h.login().puzzle()->background->id();
  const std::uint64_t piece = h.login().puzzle()->piece->id();
  // Enter sends the answer for the current knob. With the knob still at 0 that is the tile's own
  // position, which is why the body checked below holds 120 and 80.
  ASSERT_TRUE(h.t().key(h.window(), "enter"));
  h.wait_idle("the SMS request");
  EXPECT_EQ(h.login().notice(), texts::kCodeSent);
  EXPECT_FALSE(h.login().puzzle());
  // Both pictures are released when the puzzle closes, each once and the background first. The
  // vector comparison would fail on a leak, a double release or another order.
  EXPECT_EQ(h.released_images(), (std::vector<std::uint64_t>{background, piece}));
  EXPECT_TRUE(focused_on(h, "code-input"));
  ASSERT_TRUE(h.login().last_send());
  EXPECT_EQ(h.login().last_send()->phone, kPhone);
  const auto sms = h.api().requests_to("/captcha/sms");
  ASSERT_EQ(sms.size(), 1u);
  EXPECT_EQ(sms[0].body, sms_body(120, 80));

  // The focus is already in the code field, so no click is needed. The blanks around the code must
  // be trimmed before sending: the login body below holds a bare 246810.
  h.t().type_text(h.window(), " 246810 ");
  ASSERT_TRUE(h.t().click(h.window(), "登录"));
  h.wait_idle("the login");
  const auto& events = h.events();
  ASSERT_EQ(events.size(), 1u);
  // The event carries the session id, the masked number and no notice. An empty notice here means
  // that the session was also stored, in contrast to the next test.
  EXPECT_EQ(events[0],
            LoginEvent::logged_in(LoginOutcome{"login-session-1", "138****8000", std::nullopt}));
  const auto login = h.api().requests_to("/user/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].body, "{\"phone\":\"13800138000\",\"payload\":\"246810\"}");
  EXPECT_EQ(*h.client().load_session(), "login-session-1");
}

TEST(LoginFlow, ASessionTheStoreRefusesStillLogsInWithTheNotice) {
  LoginHarness h;
  // Makes saving the session fail while the login itself succeeds. The account has accepted the
  // code by then, so the view reports a login with a notice and not an error.
  h.store().refuse = true;
  h.send_code();
  h.t().type_text(h.window(), "123456");
  ASSERT_TRUE(h.t().key(h.window(), "enter"));  // Enter in the code field logs in
  h.wait_idle("the login");
  ASSERT_EQ(h.events().size(), 1u);
  // std::get throws if the event holds another alternative, so this line also checks that the
  // event is a login and not a cancellation.
  const auto& in = std::get<LoginEvent::LoggedIn>(h.events()[0].value);
  EXPECT_EQ(in.outcome.notice, texts::kNotRemembered);
  EXPECT_EQ(in.outcome.session_id, "login-session-1");
}

TEST(LoginFlow, ResendCountsDownFromSixtyOncePerSecond) {
  LoginHarness h;
  h.send_code();
  // Asks the view for the state computed from the app's clock, whereas shown() reads the label
  // that was really drawn. Checking both catches a correct countdown that is not redrawn.
  auto resend = [&] { return h.login().resend_state(h.app().now(), h.app()); };
  auto shown = [&] {
    // Lets a pending redraw finish first, otherwise the label of the previous second could be
    // read.
    h.t().run_until_idle();
    return h.window().find("resend")->children.front().node().text;
  };
  EXPECT_EQ(resend(), (ResendState{"60 秒后重发", widgets::TEXT_MUTED, false}));
  EXPECT_EQ(shown(), "60 秒后重发");
  h.t().advance(1s);
  EXPECT_EQ(shown(), "59 秒后重发");
  // 1 + 58 = 59 seconds have passed since the send, so 60 - 59 = 1 is left. The next single second
  // ends the countdown.
  h.t().advance(58s);
  EXPECT_EQ(shown(), "1 秒后重发");

  // Within the minute another request only says so.
  ASSERT_TRUE(h.t().click(h.window(), "resend"));  // disabled: ignored
  // Calls the view directly, since the disabled button never gets this far. request_code must keep
  // the minute by itself: it gives a notice and starts no request, so the picture count stays at
  // 1.
  h.update([](Login& l, ui::Context<Login>& cx) { l.request_code(cx); });
  EXPECT_EQ(h.login().notice(), texts::kCodeSentWait);
  EXPECT_FALSE(h.login().busy());
  EXPECT_EQ(h.api().requests_to("/captcha/picture").size(), 1u);

  h.t().advance(1s);
  EXPECT_EQ(shown(), "重新获取");
  EXPECT_EQ(resend(), (ResendState{"重新获取", widgets::ACCENT, true}));
  // The countdown has ended: nothing redraws the window any more (once the code field, whose
  // caret blinks, has given up the focus).
  ASSERT_TRUE(h.t().click(h.window(), "title"));
  // The baseline is taken after the click, so the redraw caused by the lost focus is not counted
  // against the idle seconds.
  const std::size_t renders = h.window().stats().renders;
  h.t().advance(5s);
  EXPECT_EQ(h.window().stats().renders, renders);

  ASSERT_TRUE(h.t().click(h.window(), "resend"));
  h.wait_idle("the second captcha");
  EXPECT_TRUE(h.login().puzzle());
  EXPECT_EQ(h.api().requests_to("/captcha/picture").size(), 2u);
}

TEST(LoginFlow, AnotherNumberHasNoCountdownAndEnterMovesOnlyForTheSameNumber) {
  LoginHarness h;
  h.send_code();
  ASSERT_TRUE(h.t().click(h.window(), "phone"));
  ASSERT_TRUE(h.t().key(h.window(), "enter"));  // same number: on to the code field
  EXPECT_TRUE(focused_on(h, "code-input"));
  EXPECT_FALSE(h.login().busy());
  EXPECT_EQ(h.api().requests_to("/captcha/picture").size(), 1u);

  // Puts something in the code field, so that its emptiness after the number is edited proves that
  // it was cleared.
  h.t().type_text(h.window(), "99");
  ASSERT_TRUE(h.t().click(h.window(), "phone"));
  // End places the caret behind the last digit, so backspace turns the number into 1380013800, and
  // the 1 typed below makes it 13800138001.
  ASSERT_TRUE(h.t().key(h.window(), "end"));
  ASSERT_TRUE(h.t().key(h.window(), "backspace"));
  EXPECT_EQ(h.code_text(), "");  // the number changed: the code went
  EXPECT_EQ(h.login().notice(), "");
  h.t().type_text(h.window(), "1");
  EXPECT_EQ(h.phone_text(), "13800138001");
  // The clock has not moved since the send, yet there is no countdown: it belongs to the number
  // the code was sent to. The label is also the first-time 获取验证码 and not 重新获取.
  EXPECT_EQ(h.login().resend_state(h.app().now(), h.app()).label, "获取验证码");
  ASSERT_TRUE(h.t().key(h.window(), "enter"));  // another number: a new captcha
  h.wait_idle("the captcha");
  EXPECT_TRUE(h.login().puzzle());
}

TEST(LoginFlow, ACaptchaForAnEditedNumberOrWithdrawnConsentIsDropped) {
  for (bool withdraw_consent : {false, true}) {
    LoginHarness h;
    // The reply is held so that the form can be changed while the request is surely still running.
    // It is a good captcha, so only the change can be the reason for dropping it.
    auto gate = h.hold("GET", "/captcha/picture", captcha_reply());
    h.type_phone(kPhone);
    h.tick_consent();
    ASSERT_TRUE(h.t().click(h.window(), "resend"));
    ASSERT_TRUE(h.login().busy());
    if (withdraw_consent) {
      // A second toggle, which withdraws the consent given above.
      h.tick_consent();
    } else {
      ASSERT_TRUE(h.t().click(h.window(), "phone"));
      ASSERT_TRUE(h.t().key(h.window(), "end"));
      ASSERT_TRUE(h.t().key(h.window(), "backspace"));
    }
    h.wait_requests(1);
    gate->open();
    h.wait_idle("the captcha");
    EXPECT_FALSE(h.login().puzzle()) << withdraw_consent;
    // The drop is silent: the view becomes idle again with neither a puzzle nor a notice, as the
    // user's own edit caused it.
    EXPECT_EQ(h.login().notice(), "") << withdraw_consent;
  }
}

TEST(LoginFlow, AnExpiredCaptchaAnswerFetchesANewOneAndKeepsTheReason) {
  LoginHarness h;
  // This refusal makes the view fetch another captcha at once. The 1002 refusal in the failure
  // table below ends at the form instead.
  h.api().script("POST", "/captcha/sms", Reply::envelope(1001, "验证码已过期"));
  h.open_captcha();
  ASSERT_TRUE(h.t().key(h.window(), "enter"));
  h.wait_idle("the SMS request");
  // The new captcha was asked for at once; the reason stays under it.
  EXPECT_EQ(h.login().notice(), "验证码已过期");
  h.wait_idle("the new captcha");
  EXPECT_TRUE(h.login().puzzle());
  // One picture from open_captcha and one fetched after the refusal. The successful second fetch
  // must not wipe the notice, which is the user's only hint why the picture changed.
  EXPECT_EQ(h.api().requests_to("/captcha/picture").size(), 2u);
  EXPECT_EQ(h.login().notice(), "验证码已过期");
  ASSERT_NE(h.window().find("status"), nullptr);
}

TEST(LoginFlow, EachFailureIsOneNoticeAndTheFormStaysUsable) {
  // The path of a row decides how far the flow runs before it fails: at the captcha, at the SMS or
  // at the login.
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    Reply reply;
    std::string notice;
    // False in each row of this table, refused and silent SMS requests included: the view goes
    // back to the form.
    bool puzzle_after;  // the captcha is still (or again) shown
  };
  // The broken picture and the odd size carry the same undecodable "AAAA". In the second the tile,
  // 40 wide at x 270, would end at 310, past the 300 of the captcha space. Its size message wins
  // because the tile is checked before any decoding.
  const Case cases[] = {
      {"captcha refused", "GET", "/captcha/picture", Reply::envelope(10008, "请求过于频繁"),
       "请求过于频繁", false},
      {"captcha of a broken picture", "GET", "/captcha/picture",
       Reply::ok(testing::challenge_data("k", "AAAA", "AAAA", 40, 40, 0, 0)),
       std::string(texts::kCaptchaPictureFormat), false},
      {"captcha of an odd size", "GET", "/captcha/picture",
       Reply::ok(testing::challenge_data("k", "AAAA", "AAAA", 40, 40, 270, 0)),
       std::string(texts::kCaptchaSize), false},
      {"captcha unreadable", "GET", "/captcha/picture", Reply::raw(500, "<html>"),
       "服务返回了无法读取的响应（HTTP 500）", false},
      {"captcha service silent", "GET", "/captcha/picture", Reply::hanging(),
       "无法连接账号或记牌服务", false},
      {"SMS refused", "POST", "/captcha/sms", Reply::envelope(1002, "拼图位置不对"), "拼图位置不对",
       false},
      {"SMS service silent", "POST", "/captcha/sms", Reply::hanging(), "无法连接账号或记牌服务",
       false},
      {"wrong code", "POST", "/user/login", Reply::envelope(1003, "验证码错误"), "验证码错误",
       false},
      {"login without a session", "POST", "/user/login",
       Reply::ok(json::Value::object({{"session_id", ""}})), std::string(texts::kMissingCredential),
       false},
      {"login service silent", "POST", "/user/login", Reply::hanging(), "无法连接账号或记牌服务",
       false},
  };
  for (const Case& c : cases) {
    // The hanging rows end only through the client's timeout, so it is kept short. Each of them
    // waits it out once.
    LoginHarness h({.client_timeout = 400ms});
    // The scripted reply has to serve a single request, since the next attempt on the same path
    // below is expected to succeed.
    h.api().script(c.method, c.path, c.reply);
    h.type_phone(kPhone);
    h.tick_consent();
    ASSERT_TRUE(h.t().click(h.window(), "resend")) << c.name;
    h.wait_idle(c.name);
    // For SMS and login rows the captcha is a step that must succeed first, and Enter answers it.
    if (std::string_view(c.path) != "/captcha/picture") {
      ASSERT_TRUE(h.login().puzzle()) << c.name;
      ASSERT_TRUE(h.t().key(h.window(), "enter")) << c.name;
      h.wait_idle(c.name);
    }
    // Here the SMS has succeeded and left the focus in the code field, so the code can be typed
    // straight away.
    if (std::string_view(c.path) == "/user/login") {
      h.t().type_text(h.window(), "123456");
      ASSERT_TRUE(h.t().click(h.window(), "登录")) << c.name;
      h.wait_idle(c.name);
    }
    EXPECT_EQ(h.login().notice(), c.notice) << c.name;
    EXPECT_EQ(static_cast<bool>(h.login().puzzle()), c.puzzle_after) << c.name;
    EXPECT_TRUE(h.events().empty()) << c.name;
    // Still usable: the next attempt goes through.
    if (std::string_view(c.path) == "/user/login") {
      // The code survives a failed login, so pressing the button again is enough.
      ASSERT_TRUE(h.t().click(h.window(), "登录")) << c.name;
      h.wait_idle(c.name);
      EXPECT_EQ(h.events().size(), 1u) << c.name;
    } else {
      // No SMS was sent in these rows, so no countdown may hold the request back. Had the failed
      // send started one, request_code would only give the wait notice and no puzzle would appear.
      h.update([](Login& l, ui::Context<Login>& cx) { l.request_code(cx); });
      h.wait_idle(c.name);
      EXPECT_TRUE(h.login().puzzle()) << c.name << ": " << h.login().notice();
    }
  }
}

TEST(LoginFlow, ASecondClickWhileARequestRunsDoesNothing) {
  LoginHarness h;
  auto captcha = h.hold("GET", "/captcha/picture", captcha_reply());
  h.type_phone(kPhone);
  h.tick_consent();
  ASSERT_TRUE(h.t().click(h.window(), "resend"));
  // The click finds its button and returns true although the busy view ignores it, so the
  // assertion says nothing about the effect. The request counts below do.
  ASSERT_TRUE(h.t().click(h.window(), "resend"));
  ASSERT_TRUE(h.t().click(h.window(), "登录"));
  ASSERT_TRUE(h.t().key(h.window(), "escape"));  // keys too
  EXPECT_EQ(h.window().find("status")->children.front().node().text, texts::kBusy);
  h.wait_requests(1);
  captcha->open();
  h.wait_idle("the captcha");
  // One request in all: neither the second click nor 登录 started or queued another. The empty event
  // list shows that Escape did not cancel either.
  EXPECT_EQ(h.api().requests().size(), 1u);
  EXPECT_TRUE(h.events().empty());

  auto sms = h.hold("POST", "/captcha/sms", Reply::ok());
  ASSERT_TRUE(h.t().key(h.window(), "enter"));
  ASSERT_TRUE(h.t().key(h.window(), "enter"));
  ASSERT_TRUE(h.t().key(h.window(), "right"));  // keys do nothing while it runs
  EXPECT_EQ(h.login().knob(), 0);
  // wait_requests counts all requests so far: the captcha is the first, this SMS the second and
  // the login below the third.
  h.wait_requests(2);
  sms->open();
  h.wait_idle("the SMS request");

  auto login =
      h.hold("POST", "/user/login", Reply::ok(json::Value::object({{"session_id", "s-twice"}})));
  h.t().type_text(h.window(), "123456");
  ASSERT_TRUE(h.t().click(h.window(), "登录"));
  ASSERT_TRUE(h.t().click(h.window(), "登录"));
  h.wait_requests(3);
  login->open();
  h.wait_idle("the login");
  EXPECT_EQ(h.api().requests_to("/user/login").size(), 1u);
  EXPECT_EQ(h.events().size(), 1u);
}

TEST(LoginFlow, CancelWhileARequestRunsEndsTheViewAndTheLateResultIsDropped) {
  // The harness lets go of the view as soon as it emits an event, which makes the login's reply
  // arrive after its view has gone.
  LoginHarness h({.drop_on_event = true});
  // Set before send_code, but it holds only the login path, so the captcha and the SMS run through
  // normally.
  auto gate = h.hold("POST", "/user/login", Reply::ok(json::Value::object({{"session_id", "s"}})));
  h.send_code();
  h.t().type_text(h.window(), "123456");
  ASSERT_TRUE(h.t().click(h.window(), "登录"));
  ASSERT_TRUE(h.t().key(h.window(), "escape"));  // nothing while busy
  EXPECT_TRUE(h.events().empty());
  // Unlike Escape, the cancel button works while a request runs, so the user need not wait for a
  // slow service.
  ASSERT_TRUE(h.t().click(h.window(), "cancel-login"));
  ASSERT_EQ(h.events().size(), 1u);
  EXPECT_EQ(h.events()[0], LoginEvent::cancelled());
  EXPECT_EQ(h.window().find("login-form"), nullptr);  // the console dropped the view
  h.wait_requests(3);
  gate->open();
  // The result comes back to a view that is gone: nothing happens, nothing more is emitted.
  h.t().run_until([&] { return h.api().requests_to("/user/login").size() == 1; }, 15s);
  // The condition is never true, so this runs the loop for the full 200 ms and gives a stray
  // second event time to show up.
  h.t().run_until([] { return false; }, 200ms);
  EXPECT_EQ(h.events().size(), 1u);
}

TEST(LoginFlow, EscapeCancelsOnlyTheFormAndOnlyOnce) {
  LoginHarness h;
  h.open_captcha();
  ASSERT_TRUE(h.t().key(h.window(), "escape"));  // no way out of the captcha but its answer
  EXPECT_TRUE(h.events().empty());
  EXPECT_TRUE(h.login().puzzle());
  ASSERT_TRUE(h.t().key(h.window(), "enter"));
  h.wait_idle("the SMS request");
  ASSERT_TRUE(h.t().key(h.window(), "escape"));  // in the code field
  ASSERT_TRUE(h.t().key(h.window(), "escape"));
  // The third attempt to cancel. This harness keeps the view after its event, so the view itself
  // must hold back the repeats.
  ASSERT_TRUE(h.t().click(h.window(), "cancel-login"));
  ASSERT_EQ(h.events().size(), 1u);
  EXPECT_EQ(h.events()[0], LoginEvent::cancelled());
}

}  // namespace
}  // namespace vantorel::login
