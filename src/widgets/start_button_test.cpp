/*
 * Checks the start button with two tables: one feeds facts to `start_button_state`, the other
 * feeds states to the label, the kind and the drawn button. Rows of the first start from
 * `ready()`, which yields `Start`, and change just the facts they are about, so a different result
 * comes from that change. The second opens a window for each row and reads the size, text and
 * hover style back from the element with id "start".
 */
#include "widgets/start_button.h"

#include "widgets/testing/widget_harness.h"

#include <gtest/gtest.h>

namespace vantorel::widgets {
namespace {

using Capture = StartButtonFacts::Capture;
using State = StartButtonState;

// Everything in place for a round; each row below changes what it names.
StartButtonFacts ready() {
  return {.picking_on_screen = false,
          .capture = Capture::frames,
          .frame_kept = true,
          .has_runtime_profile = true,
          .has_account_service = true,
          .restoring_login = false,
          .logged_in = true,
          .resume_next = false};
}

// The order of precedence, including rows where several conditions hold at once: the earlier one
// in the page's order wins.
TEST(StartButton, StateFollowsThePagesOrderOfPrecedence) {
  struct Case {
    const char* what;
    StartButtonFacts facts;
    State want;
  };
  // Gives the row's lambda a fresh copy of `ready()`, so a change made for one row cannot leak
  // into the next.
  auto with = [](auto change) {
    StartButtonFacts f = ready();
    change(f);
    return f;
  };
  const Case cases[] = {
      {"ready", ready(), State::Start},
      {"resume next", with([](auto& f) { f.resume_next = true; }), State::StartHere},
      {"not logged in", with([](auto& f) { f.logged_in = false; }), State::LogInAndStart},
      {"restoring", with([](auto& f) { f.restoring_login = true; }), State::RestoringLogin},
      {"restoring without a session", with([](auto& f) {
         // Both facts would lead away from `Start`. The restore is tested before the login, so the
         // button waits instead of asking for a login.
         f.restoring_login = true;
         f.logged_in = false;
       }),
       State::RestoringLogin},
      {"no account service", with([](auto& f) { f.has_account_service = false; }),
       State::NoAccountService},
      {"no account service while restoring", with([](auto& f) {
         // The opposite outcome for a restore: the missing service is tested first and hides it.
         f.has_account_service = false;
         f.restoring_login = true;
       }),
       State::NoAccountService},
      {"no profile", with([](auto& f) { f.has_runtime_profile = false; }), State::NoProfile},
      {"no profile and no account service", with([](auto& f) {
         f.has_runtime_profile = false;
         f.has_account_service = false;
       }),
       State::NoProfile},
      {"frames but none kept", with([](auto& f) { f.frame_kept = false; }), State::ChooseTable},
      {"no capture, a stale frame kept", with([](auto& f) { f.capture = Capture::none; }),
       State::ChooseTable},
      {"waiting for the first frame",
       with([](auto& f) { f.capture = Capture::waiting_first_frame; }), State::WaitingFirstFrame},
      {"picking on the screen", with([](auto& f) { f.picking_on_screen = true; }),
       State::PickingOnScreen},
      {"picking while waiting, without an account service", with([](auto& f) {
         // Three conditions hold at once, and the expected state is that of the first one tested.
         f.picking_on_screen = true;
         f.capture = Capture::waiting_first_frame;
         f.has_account_service = false;
       }),
       State::PickingOnScreen},
  };
  for (const Case& c : cases) EXPECT_EQ(start_button_state(c.facts), c.want) << c.what;
}

// Every state's label and kind; the button keeps its 220 x 40 whatever the label, also the
// longest one.
TEST(StartButton, LabelKindAndSizeOfEveryState) {
  struct Case {
    State state;
    const char* label;
    ButtonKind kind;
  };
  // The 9 in the last row lies one past the last enumerator. The enum has a fixed underlying type,
  // so the cast is well defined, and the value reaches the fallback label and the `default` kind.
  const Case cases[] = {
      {State::ChooseTable, "选择牌桌窗口", ButtonKind::Primary},
      {State::PickingOnScreen, "正在选择牌桌窗口…", ButtonKind::Disabled},
      {State::WaitingFirstFrame, "正在获取牌桌画面…", ButtonKind::Disabled},
      {State::RestoringLogin, "正在恢复登录…", ButtonKind::Disabled},
      {State::LogInAndStart, "登录并开始", ButtonKind::Primary},
      {State::Start, "开始记牌", ButtonKind::Primary},
      {State::StartHere, "结束那边，在这里开始", ButtonKind::Primary},
      {State::NoProfile, "开始记牌", ButtonKind::Disabled},
      {State::NoAccountService, "开始记牌", ButtonKind::Disabled},
      {static_cast<State>(9), "开始记牌", ButtonKind::Disabled},
  };
  // Declared after `cases`, so the harness is destroyed before the rows that the window builders
  // refer to, also when an `ASSERT` leaves the test early.
  testing::WidgetHarness h;
  for (const Case& c : cases) {
    // The number identifies a failing row even for 9, which has no enumerator.
    const int n = static_cast<int>(c.state);
    EXPECT_EQ(start_button_label(c.state), c.label) << n;
    EXPECT_EQ(start_button_kind(c.state), c.kind) << n;
    EXPECT_EQ(start_button_clickable(c.state), c.kind == ButtonKind::Primary) << n;
    ui::Window& w = h.open([&](const FocusRingFlag&) { return start_button(c.state); });
    h.t().run_until_idle();
    ui::ElementNode* b = w.find("start");
    // An `ASSERT` here and for the child count, because the lines after them dereference `b` and
    // take its first child; an `EXPECT` would go on after failing.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->frame.bounds.size.width, 220) << n;
    EXPECT_EQ(b->frame.bounds.size.height, 40) << n;
    ASSERT_EQ(b->children.size(), 1u);
    const ui::ElementNode& label = b->children[0].node();
    EXPECT_EQ(label.text, c.label);
    EXPECT_EQ(label.frame.style.text.font_size, 15) << n;
    EXPECT_EQ(label.frame.style.text.font_weight, 600) << n;
    // Ties the drawn element to the kind: a hover style is expected on the `Primary` button and
    // must be absent on a `Disabled` one.
    EXPECT_EQ(b->hover_style.has_value(), c.kind == ButtonKind::Primary) << n;
    h.app().close_window(w.handle());
  }
}

}  // namespace
}  // namespace vantorel::widgets
