// The login form as drawn: the status line, the rows' borders, the tab order, the consent line
// with its links, golden dumps of every state, and pictures of them for a person to look at
// (login_*.png in the build folder).
#include "login/login_view.h"

#include <gtest/gtest.h>

#include "login/login_texts.h"
#include "login/testing/login_harness_test.h"

namespace vantorel::login {
namespace {

using testing::LoginHarness;
using testing::Reply;
using namespace std::chrono_literals;

// A complete number of eleven digits, for the tests that must get past the phone check.
constexpr const char* kPhone = "13800138000";

TEST(LoginForm, StatusLineShowsTheBusyTextOverANoticeAndGreenOnlyForTheSentCode) {
  struct Case {
    bool busy;
    std::string notice;
    std::optional<StatusLine> line;
  };
  // Green needs the exact text: the same words with a suffix, or with just a trailing space, are
  // drawn as an error. While busy, the notice makes no difference.
  const Case cases[] = {
      {true, "", StatusLine{"正在请求服务…", widgets::TEXT_SECONDARY}},
      {true, "验证码错误", StatusLine{"正在请求服务…", widgets::TEXT_SECONDARY}},
      {false, "验证码已发送", StatusLine{"验证码已发送", widgets::SUCCESS}},
      {false, "验证码已发送，请稍后重试", StatusLine{"验证码已发送，请稍后重试", widgets::DANGER}},
      {false, "验证码已发送 ", StatusLine{"验证码已发送 ", widgets::DANGER}},
      {false, "无法连接账号或记牌服务", StatusLine{"无法连接账号或记牌服务", widgets::DANGER}},
      {false, "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(status_line(c.busy, c.notice), c.line) << c.notice;
}

TEST(LoginForm, RowBorderIsRedWithItsMessageAndTwoPixelsWhileFocused) {
  LoginHarness h;
  // Runs the pending redraw first, so the style read is the one after the last action, then
  // returns width and colour as one string such as "2 #1A6FC2". Only the top width is read.
  auto border = [&] {
    h.t().run_until_idle();
    const ui::Style& s = h.window().find("phone")->frame.style;
    char buf[12];
    return std::to_string(static_cast<int>(s.border_widths.top)) + " " +
           ui::format_hex(s.border_color, buf);
  };
  EXPECT_EQ(border(), "2 #1A6FC2");  // focused at the start
  // The phone field is empty and the consent unticked, yet the error is on the phone: the number
  // is checked first.
  ASSERT_TRUE(h.t().click(h.window(), "resend"));
  ASSERT_EQ(h.login().error(), LoginField::Phone);
  EXPECT_EQ(border(), "2 #C4352F");  // message and focus
  // A click on the title takes the focus off the field but leaves the error in place.
  ASSERT_TRUE(h.t().click(h.window(), "title"));
  EXPECT_EQ(border(), "1 #C4352F");  // message only
  // Typing clears the error, so the border goes back to the focus colour even though one digit is
  // still no valid number.
  h.type_phone("1");
  EXPECT_EQ(border(), "2 #1A6FC2");  // focus only
  ASSERT_TRUE(h.t().click(h.window(), "title"));
  EXPECT_EQ(border(), "1 #D6D4CF");  // neither
}

// Collects the id of the focused element after each press, which is the last part of its
// slash-separated path. Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole
// path is kept.
std::vector<std::string> tab_walk(LoginHarness& h, int presses) {
  std::vector<std::string> ids;
  for (int i = 0; i < presses; ++i) {
    EXPECT_TRUE(h.t().key(h.window(), "tab"));
    const std::string path = h.t().focused(h.window());
    ids.push_back(path.substr(path.rfind('/') + 1));
  }
  return ids;
}

TEST(LoginForm, TabWalksTheFormInItsOrderAndSkipsACountingResend) {
  LoginHarness h;
  // Starts from no focused control, so the first Tab lands on the first stop. The form has eight
  // stops, and the ninth press shows the wrap back to the phone field.
  ASSERT_TRUE(h.t().click(h.window(), "title"));
  EXPECT_EQ(tab_walk(h, 9),
            (std::vector<std::string>{"phone-input", "code-input", "resend", "consent", "terms",
                                      "privacy", "登录", "cancel-login", "phone-input"}));
  EXPECT_TRUE(*h.ring());
  EXPECT_TRUE(h.t().key(h.window(), "shift-tab"));
  EXPECT_TRUE(h.t().focused(h.window()).ends_with("cancel-login"));

  // A sent code starts the countdown, which takes "resend" out of the walk: the third stop is now
  // the consent. After 60 seconds it is back in its place.
  h.send_code();
  ASSERT_TRUE(h.t().click(h.window(), "title"));
  EXPECT_FALSE(*h.ring());  // a press hides the rings
  EXPECT_EQ(tab_walk(h, 3), (std::vector<std::string>{"phone-input", "code-input", "consent"}));
  h.t().advance(60s);
  ASSERT_TRUE(h.t().click(h.window(), "title"));
  EXPECT_EQ(tab_walk(h, 3), (std::vector<std::string>{"phone-input", "code-input", "resend"}));
}

TEST(LoginForm, LinksOpenTheirDocumentAndLeaveTheConsentAlone) {
  LoginHarness h;
  ASSERT_TRUE(h.t().click(h.window(), "terms"));
  ASSERT_TRUE(h.t().click(h.window(), "privacy"));
  EXPECT_EQ(h.opener().opened(), (std::vector<std::string>{"https://docs.example.com/terms",
                                                           "https://docs.example.com/privacy"}));
  EXPECT_FALSE(h.login().consent());
  ASSERT_TRUE(h.t().click(h.window(), "consent-lead"));
  EXPECT_TRUE(h.login().consent());
  ASSERT_TRUE(h.t().click(h.window(), "consent-box"));
  EXPECT_FALSE(h.login().consent());

  // From the keyboard: Enter on a focused link opens it, Space on the consent ticks it.
  ASSERT_TRUE(h.t().click(h.window(), "title"));
  // Five presses from the title pass the phone, the code, "resend" and the consent and end on the
  // terms link; one step back later returns to the consent.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(h.t().key(h.window(), "tab"));
  ASSERT_TRUE(h.t().focused(h.window()).ends_with("terms"));
  ASSERT_TRUE(h.t().key(h.window(), "enter"));
  EXPECT_EQ(h.opener().opened().size(), 3u);
  ASSERT_TRUE(h.t().key(h.window(), "shift-tab"));
  ASSERT_TRUE(h.t().key(h.window(), "space"));
  EXPECT_TRUE(h.login().consent());
  EXPECT_EQ(h.login().links().terms, "https://docs.example.com/terms");
}

TEST(LoginForm, ResendTakesNoClickWhileCountingAndItsPressLeavesTheFocusAlone) {
  LoginHarness h;
  h.type_phone(kPhone);
  h.tick_consent();
  // The focus is put on the phone row first, so a press on "resend" that leaked to the code row
  // would show as focus on the code field.
  ASSERT_TRUE(h.t().click(h.window(), "phone"));
  ASSERT_TRUE(h.t().click(h.window(), "resend"));
  EXPECT_FALSE(h.t().focused(h.window()).ends_with("code-input"));
  h.wait_idle("the captcha");
  // Enter submits the captcha answer, and the SMS request that follows starts the countdown the
  // next click runs into.
  ASSERT_TRUE(h.t().key(h.window(), "enter"));
  h.wait_idle("the SMS request");
  ASSERT_TRUE(h.t().click(h.window(), "resend"));
  EXPECT_FALSE(h.login().busy());
  // One picture request in total means the click during the countdown did not start a second
  // captcha.
  EXPECT_EQ(h.api().requests_to("/captcha/picture").size(), 1u);
  EXPECT_EQ(h.window().find("resend")->frame.style.cursor, ui::CursorStyle::arrow);
  // Anywhere else on the code row focuses the code field.
  ASSERT_TRUE(h.t().click(h.window(), "title"));
  // Two pixels inside the right edge is within the row's 12 px padding, to the right of "resend",
  // so the press lands on the row itself.
  const ui::Bounds row = h.window().find("code")->frame.bounds;
  h.window().dispatch_mouse_down({row.right() - 2, row.center().y}, ui::MouseButton::left);
  h.window().dispatch_mouse_up({row.right() - 2, row.center().y}, ui::MouseButton::left);
  h.t().run_until_idle();
  EXPECT_TRUE(h.t().focused(h.window()).ends_with("code-input")) << h.t().focused(h.window());
}

// ---- every state, as a dump and as a picture

struct State {
  // The name heads the state's part of the dump and names its picture, so it must be unique and
  // fit for a file name.
  const char* name;
  std::function<void(LoginHarness&)> reach;
  ui::Size window = {420, 560};
};

// Each entry drives a fresh harness from the opening form to its state. A failed ASSERT inside one
// of these functions leaves only that function, so the calling test goes on and dumps whatever
// state was reached.
std::vector<State> states() {
  return {
      {"empty", [](LoginHarness&) {}},
      {"typing",
       [](LoginHarness& h) {
         h.type_phone(kPhone);
         h.tick_consent();
         ASSERT_TRUE(h.t().click(h.window(), "code-input"));
         // An input method in the middle of composing: the text is not committed yet, and cursor 6
         // is the end of its six characters.
         ui::InputMethodEvent composing;
         composing.preedit = "ce'shi";
         composing.preedit_cursor = 6;
         h.t().ime(h.window(), composing);
       }},
      {"error",
       [](LoginHarness& h) {
         // Seven digits are too few, so the click on "resend" ends in the phone error and not in a
         // captcha.
         h.type_phone("1380013");
         ASSERT_TRUE(h.t().click(h.window(), "resend"));
       }},
      {"consent-error",
       [](LoginHarness& h) {
         h.type_phone(kPhone);
         ASSERT_TRUE(h.t().click(h.window(), "登录"));
       }},
      {"captcha", [](LoginHarness& h) { h.open_captcha(); }, {420, 480}},
      {"captcha-dragged",
       [](LoginHarness& h) {
         h.open_captcha();
         for (int i = 0; i < 60; ++i) ASSERT_TRUE(h.t().key(h.window(), "right"));
       },
       {420, 480}},
      {"countdown",
       [](LoginHarness& h) {
         h.send_code();
         h.t().advance(13s);
         h.t().type_text(h.window(), "2468");
       }},
      {"busy",
       [](LoginHarness& h) {
         auto gate = h.hold("POST", "/user/login", Reply::ok());
         h.send_code();
         h.t().type_text(h.window(), "246810");
         ASSERT_TRUE(h.t().click(h.window(), "登录"));
       }},
      {"failed",
       [](LoginHarness& h) {
         // The refusal is scripted before the click, so it is in place when the login request
         // arrives.
         h.api().script("POST", "/user/login", Reply::envelope(1003, "验证码错误，请重新输入"));
         h.send_code();
         h.t().type_text(h.window(), "111111");
         ASSERT_TRUE(h.t().click(h.window(), "登录"));
         h.wait_idle("the login");
       }},
      {"keyboard",
       [](LoginHarness& h) {
         // The fourth stop is the consent line, reached by keyboard so that its focus ring is
         // drawn.
         ASSERT_TRUE(h.t().click(h.window(), "title"));
         for (int i = 0; i < 4; ++i) ASSERT_TRUE(h.t().key(h.window(), "tab"));
       }},
  };
}

// All the states go into one golden text, so a change to any of them, or to their order, shows up
// as a difference in the same file.
TEST(LoginForm, EveryStateMatchesItsGoldenDump) {
  std::string all;
  for (const State& s : states()) {
    testing::HarnessOptions options;
    options.window = s.window;
    LoginHarness h(options);
    s.reach(h);
    h.t().run_until_idle();
    all += "== " + std::string(s.name) + " ==\n" + h.dump();
  }
  const std::string difference = testing::golden("login_states.txt", all);
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST(LoginScreenshot, EveryStateForAPersonToLookAt) {
  for (const State& s : states()) {
    testing::HarnessOptions options;
    options.window = s.window;
    LoginHarness h(options);
    // Set before the state is reached. At this scale one layout unit is two image pixels, which is
    // why the coordinates below are doubled.
    h.window().set_scale_factor(2);
    s.reach(h);
    QImage image = h.t().screenshot(h.window());
    const std::string path =
        std::string(VANTOREL_BINARY_DIR) + "/login_" + std::string(s.name) + ".png";
    ASSERT_TRUE(image.save(path.c_str())) << path;
    // The card is drawn, 380 wide: white just inside its left and right edges.
    const ui::Bounds card = h.window().find("login-card")->frame.bounds;
    // The samples lie 14 below the card's top and 6 in from its sides, inside the form's padding
    // of 20, so no text or control covers them. The mask drops the alpha byte that rgb() puts
    // above the colour.
    const int y = static_cast<int>(card.top() + 14) * 2;
    EXPECT_EQ(image.pixelColor(static_cast<int>(card.left() + 6) * 2, y).rgb() & 0xFFFFFF,
              0xFFFFFFu)
        << s.name;
    EXPECT_EQ(image.pixelColor(static_cast<int>(card.right() - 6) * 2, y).rgb() & 0xFFFFFF,
              0xFFFFFFu)
        << s.name;
    EXPECT_FLOAT_EQ(card.size.width, 380) << s.name;
  }
}

}  // namespace
}  // namespace vantorel::login
