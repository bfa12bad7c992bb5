// The slider captcha driven as a user does: the knob dragged with the mouse and released over
// the view or outside the window, the arrow keys and Enter, and "换一张".
#include <gtest/gtest.h>

#include "login/login_texts.h"
#include "login/login_view.h"
#include "login/testing/login_harness_test.h"

namespace vantorel::login {
namespace {

using testing::captcha_reply;
using testing::CaptchaSpec;
using testing::LoginHarness;
using testing::Reply;

// Drives the captcha with real mouse and key events and checks what reaches the API. Building a
// `Slider` scripts the captcha reply and opens the captcha, so each test starts with the puzzle on
// screen and the knob at 0. The knob counts picture pixels from the tile's starting x, so the x
// that is sent is the tile's x plus the knob. Events are settled with `run_until_idle`, requests
// with `wait_idle`, and only after the latter does `answers()` hold the final list of SMS
// payloads.
struct Slider {
  explicit Slider(CaptchaSpec spec = {}) {
    // `spec` is captured by value because the handler runs on later requests, after this
    // constructor has returned.
    h.api().handle("GET", "/captcha/picture", [spec](const auto&) { return captcha_reply(spec); });
    h.open_captcha();
  }
  ui::Point knob() { return *h.t().center_of(h.window(), "puzzle-knob"); }
  // Presses the knob, moves the pointer `dx` along and releases it at `release` (window
  // coordinates; the default lies outside the window).
  void drag(float dx, std::optional<ui::Point> release = ui::Point{-40, -40}) {
    const ui::Point from = knob();
    h.window().dispatch_mouse_down(from, ui::MouseButton::left);
    h.t().run_until_idle();
    EXPECT_TRUE(h.login().dragging());
    h.window().dispatch_mouse_move({from.x + dx, from.y});
    h.t().run_until_idle();
    // Without a release point the button stays down, which lets a test look at the view in the
    // middle of a drag.
    if (release) {
      h.window().dispatch_mouse_up(*release, ui::MouseButton::left);
      h.t().run_until_idle();
    }
  }
  std::vector<std::string> answers() {
    std::vector<std::string> out;
    for (const auto& r : h.api().requests_to("/captcha/sms")) {
      const json::Value body = r.json_body();
      const json::Value* payload = body.is_object() ? body.find("payload") : nullptr;
      // A body without a text payload still adds an entry, so a malformed request fails the
      // comparison instead of vanishing from the count.
      out.push_back(payload && payload->is_string() ? payload->as_string() : "?");
    }
    return out;
  }
  LoginHarness h;
};

TEST(SliderCaptcha, DraggingFarRightAndReleasingOutsideTheWindowSendsTheRightEnd) {
  Slider s;  // tile 40 wide at x 120: the piece reaches x 260
  // Far more than the track is long, so the knob stops at 300 - 40 - 120 = 140 and the piece at
  // 120 + 140 = 260.
  s.drag(1000);
  EXPECT_FALSE(s.h.login().dragging());
  s.h.wait_idle("the SMS request");
  EXPECT_EQ(s.answers(), (std::vector<std::string>{"{\"x\":260,\"y\":80}"}));
}

TEST(SliderCaptcha, TheKnobAndPieceFollowThePointerWhileItMoves) {
  Slider s;
  s.drag(1000, std::nullopt);
  EXPECT_EQ(s.h.login().knob(), 140);
  const ui::ElementNode* knob = s.h.window().find("puzzle-knob");
  const ui::ElementNode* track = s.h.window().find("puzzle-track");
  const ui::ElementNode* piece = s.h.window().find("puzzle-piece");
  const ui::ElementNode* frame = s.h.window().find("puzzle-picture");
  ASSERT_TRUE(knob && track && piece && frame);
  EXPECT_FLOAT_EQ(knob->frame.bounds.origin.x - track->frame.bounds.origin.x, 284);
  // The picture is drawn at 17/15 of its own size, so x 260 lands about 294.67 px from the frame's
  // left edge. The knob above travels a different distance, 284 px, for the same position.
  EXPECT_NEAR(piece->frame.bounds.origin.x - frame->frame.bounds.origin.x, 260 * 17.0f / 15, 0.01);
  // Back past the left end, then released over the view.
  s.h.window().dispatch_mouse_move({s.knob().x - 2000, s.knob().y});
  s.h.t().run_until_idle();
  // The lower end is the tile's x negated: 120 - 120 puts the piece at x 0.
  EXPECT_EQ(s.h.login().knob(), -120);
  s.h.window().dispatch_mouse_up(s.knob(), ui::MouseButton::left);
  s.h.wait_idle("the SMS request");
  EXPECT_EQ(s.answers(), (std::vector<std::string>{"{\"x\":0,\"y\":80}"}));
}

TEST(SliderCaptcha, AReleaseWithoutAKnobPressSendsNothing) {
  Slider s;
  const ui::Point inside = *s.h.t().center_of(s.h.window(), "puzzle-picture");
  s.h.window().dispatch_mouse_down(inside, ui::MouseButton::left);
  s.h.window().dispatch_mouse_move({inside.x + 50, inside.y});
  // Released once outside the window and once over the picture; with no press on the knob before
  // them, neither may count as the end of a drag.
  s.h.window().dispatch_mouse_up({-40, -40}, ui::MouseButton::left);
  s.h.window().dispatch_mouse_up(inside, ui::MouseButton::left);
  s.h.t().run_until_idle();
  EXPECT_FALSE(s.h.login().busy());
  EXPECT_EQ(s.h.login().knob(), 0);
  EXPECT_TRUE(s.answers().empty());
}

TEST(SliderCaptcha, KeysStopAtBothEndsAndEnterSendsThePositionAsItIs) {
  struct Case {
    const char* name;
    CaptchaSpec spec;
    std::vector<const char*> keys;
    std::string answer;
  };
  // One key press moves the piece by one picture pixel. With x 10, two presses to the left give 8
  // whatever modifier is held. With x 0 or 260 the piece is already at an end and stays there. A
  // tile 300 wide fills the picture, so both ends of its range are 0.
  const std::vector<Case> cases = {
      {"enter without a move", {.x = 120}, {"enter"}, "{\"x\":120,\"y\":80}"},
      {"left at the left end", {.x = 0}, {"left", "left", "enter"}, "{\"x\":0,\"y\":80}"},
      {"right at the right end", {.x = 260}, {"right", "enter"}, "{\"x\":260,\"y\":80}"},
      {"modifiers are not looked at",
       {.x = 10},
       {"shift-left", "ctrl-left", "enter"},
       "{\"x\":8,\"y\":80}"},
      {"a full-width tile never moves",
       {.width = 300, .x = 0},
       {"right", "left", "right", "enter"},
       "{\"x\":0,\"y\":80}"},
      {"other keys do nothing", {.x = 50}, {"up", "a", "escape", "enter"}, "{\"x\":50,\"y\":80}"},
  };
  for (const Case& c : cases) {
    // A new view for each case, so that the answers of one case don't mix with those of the next.
    Slider s(c.spec);
    for (const char* key : c.keys) ASSERT_TRUE(s.h.t().key(s.h.window(), key)) << c.name;
    s.h.wait_idle(c.name);
    EXPECT_EQ(s.answers(), (std::vector<std::string>{c.answer})) << c.name;
  }
  // The mouse obeys the same empty range as the keys: 500 px of movement leave the knob at 0.
  Slider wide({.width = 300, .x = 0});
  wide.drag(500, std::nullopt);
  EXPECT_EQ(wide.h.login().knob(), 0);
}

TEST(SliderCaptcha, WhileTheAnswerIsOnItsWayTheKnobMovesButSendsNothingMore) {
  Slider s;
  // The reply is held back until the gate opens, which keeps the view busy for as long as the test
  // needs.
  auto gate = s.h.hold("POST", "/captcha/sms", Reply::ok());
  s.drag(30);
  ASSERT_TRUE(s.h.login().busy());
  EXPECT_TRUE(s.h.login().puzzle());  // shown until the answer's result arrives
  const std::int32_t sent = s.h.login().knob();
  // Moving the knob doesn't depend on `busy()`, but the release at the end of this drag does, so
  // it sends nothing.
  s.drag(100);
  EXPECT_NE(s.h.login().knob(), sent);
  ASSERT_TRUE(s.h.t().key(s.h.window(), "enter"));
  // The captcha request and the one SMS request make two.
  s.h.wait_requests(2);
  gate->open();
  s.h.wait_idle("the SMS request");
  EXPECT_EQ(s.answers().size(), 1u);
  EXPECT_FALSE(s.h.login().puzzle());
  EXPECT_FALSE(s.h.login().dragging());
}

TEST(SliderCaptcha, AnotherPictureReleasesTheOldOneAndShowsTheFormWhileItLoads) {
  Slider s;
  // The ids are noted first, because the click below drops the puzzle they are read from.
  const std::uint64_t background = s.h.login().puzzle()->background->id();
  const std::uint64_t piece = s.h.login().puzzle()->piece->id();
  auto gate = s.h.hold("GET", "/captcha/picture", captcha_reply({.key = "captcha-key-2"}));
  ASSERT_TRUE(s.h.t().click(s.h.window(), "puzzle-next"));
  EXPECT_TRUE(s.h.login().busy());
  EXPECT_FALSE(s.h.login().puzzle());
  // Released at the click and not when the new picture arrives, the background first and then the
  // piece.
  EXPECT_EQ(s.h.released_images(), (std::vector<std::uint64_t>{background, piece}));
  EXPECT_NE(s.h.window().find("phone"), nullptr);
  EXPECT_EQ(s.h.window().find("status")->children.front().node().text, texts::kBusy);
  // The first captcha and the one now held back.
  s.h.wait_requests(2);
  gate->open();
  s.h.wait_idle("the new captcha");
  ASSERT_TRUE(s.h.login().puzzle());
  EXPECT_EQ(s.h.login().puzzle()->challenge.key, "captcha-key-2");
  EXPECT_EQ(s.h.login().knob(), 0);
}

}  // namespace
}  // namespace vantorel::login
