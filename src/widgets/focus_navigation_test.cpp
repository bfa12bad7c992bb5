#include "widgets/focus_navigation.h"

#include "widgets/buttons.h"
#include "widgets/choice_tiles.h"
#include "widgets/segmented_control.h"
#include "widgets/start_button.h"
#include "widgets/testing/widget_harness.h"
#include "widgets/toggle_switch.h"

#include <gtest/gtest.h>

namespace vantorel::widgets {
namespace {

// A form drawn inside the console window with its own handling of Tab, sharing the console's
// ring flag, as the login form does.
struct Form {
  FocusRingFlag ring;
  int submits = 0;
  ui::Element render(ui::Window&, ui::Context<Form>& cx) {
    return with_focus_navigation(
        ring,
        ui::div()
            .id("login-form")
            .flex_row()
            .gap(8)
            .child(focus_ring(
                ring,
                button("login", "登录", ButtonKind::Primary)
                    .on_click(cx.listener([](Form& f, const ui::ClickEvent&, ui::EventContext&,
                                             ui::Context<Form>&) { ++f.submits; })),
                70))
            .child(focus_ring(ring, link_button("cancel", "取消"), 71)));
  }
};

// A console-like page: tab stops of several widgets in an order that differs from the tree's.
struct Console {
  FocusRingFlag ring = make_focus_ring_flag();
  ui::Entity<Form> form;
  bool ai_on = false;
  int starts = 0, escapes = 0, presses_seen = 0;
  std::uint32_t people = 3;
  std::size_t renders = 0;

  ui::Element render(ui::Window& w, ui::Context<Console>& cx) {
    ++renders;
    std::vector<SegmentOption<std::uint32_t>> people_options;
    for (std::uint32_t n : {2u, 3u, 4u})
      people_options.push_back({std::to_string(n) + " 人", n, n == people});
    ui::Element root =
        ui::div()
            .id("console")
            .size_full()
            .flex_col()
            .gap(8)
            .p(8)
            .on_key_down(cx.listener([](Console& c, const ui::KeyDownEvent& e,
                                        ui::EventContext& ecx, ui::Context<Console>&) {
              if (e.keystroke.key != "escape") return ecx.propagate();
              ++c.escapes;
            }))
            .child(
                focus_ring(ring,
                           start_button(StartButtonState::Start)
                               .on_click(cx.listener([](Console& c, const ui::ClickEvent& e,
                                                        ui::EventContext&, ui::Context<Console>&) {
                                 if (e.keyboard) ++c.starts;
                               })),
                           60))
            .child(segmented_control(
                "people", std::move(people_options), 20, ring, cx,
                [](Console& c, const std::uint32_t& n, ui::Context<Console>& ccx) {
                  c.people = n;
                  ccx.notify();
                }))
            .child(ui::div()
                       .flex_row()
                       .gap(6)
                       .child(focus_ring(ring, game_tile("game0", "斗地主", 1, false), 10))
                       .child(focus_ring(ring, game_tile("game1", "跑得快", 0, false), 11)))
            .child(focus_ring(
                ring,
                toggle_switch("ai-switch", ai_on)
                    .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                             ui::Context<Console>& ccx) {
                      c.ai_on = !c.ai_on;
                      ccx.notify();
                    })),
                30))
            .child(ui::div()
                       .id("plain-area")
                       .h(30)
                       .w_full()
                       .capture_any_mouse_down(
                           cx.listener([](Console& c, const ui::MouseDownEvent&, ui::EventContext&,
                                          ui::Context<Console>&) { ++c.presses_seen; })))
            .child(ui::view(form));
    request_frame_while_animating(w);
    return with_focus_navigation(ring, std::move(root));
  }
};

struct Fixture {
  testing::WidgetHarness h;
  ui::Entity<Console> console;
  ui::Window* w = nullptr;
  Fixture() {
    w = &h.t().open_window({420, 360}, [&](ui::Window&, ui::App& app) {
      Console c;
      c.form = app.new_entity_value(Form{c.ring, 0});
      console = app.new_entity_value(std::move(c));
      return console;
    });
  }
  ~Fixture() {
    forget_animation("seg:people:3");
    forget_animation("switch:ai-switch");
  }
  const Console& c() { return console.read(h.app()); }
  std::string focused() { return h.t().focused(*w); }
  // Whether the focused element shows the ring.
  bool ring_shown_on(std::string_view path) {
    h.t().run_until_idle();
    ui::ElementNode* n = w->find(path);
    if (!n) return false;
    const ui::Style& s = n->frame.style;
    return s.border_widths.top == 2 && s.border_widths.left == 2 && s.border_widths.bottom == 2 &&
           s.border_widths.right == 2 && testing::hex(s.border_color) == "#1A6FC2";
  }
};

const std::vector<std::string> kOrder = {"console/game0",
                                         "console/game1",
                                         "console/people0",
                                         "console/people1",
                                         "console/people2",
                                         "console/ai-switch",
                                         "console/start",
                                         "console/login-form/login",
                                         "console/login-form/cancel"};

TEST(FocusNavigation, TabWalksEveryStopWithAVisibleRingAndWraps) {
  Fixture f;
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    f.h.t().key(*f.w, "tab");
    seen.push_back(f.focused());
    EXPECT_TRUE(f.ring_shown_on(seen.back())) << seen.back();
  }
  EXPECT_EQ(seen, kOrder);
  f.h.t().key(*f.w, "tab");
  EXPECT_EQ(f.focused(), kOrder.front()) << "the form does not keep the focus: it wraps";

  std::vector<std::string> back;
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    f.h.t().key(*f.w, "shift-tab");
    back.push_back(f.focused());
  }
  // From the first stop back past the start to the last, then through every stop to the first.
  EXPECT_EQ(back, std::vector<std::string>(kOrder.rbegin(), kOrder.rend()))
      << "Shift+Tab retraces the same stops";
}

TEST(FocusNavigation, RingsShowOnlyAfterTheKeyboardAndHideAtAPress) {
  Fixture f;
  // A mouse user: the click focuses the tile but shows no ring.
  ASSERT_TRUE(f.h.t().click(*f.w, "game1"));
  EXPECT_EQ(f.focused(), "console/game1");
  EXPECT_FALSE(*f.c().ring);
  EXPECT_FALSE(f.ring_shown_on("game1"));

  f.h.t().key(*f.w, "tab");
  EXPECT_EQ(f.focused(), "console/people0") << "the focus goes on from the clicked stop";
  EXPECT_TRUE(*f.c().ring);
  EXPECT_TRUE(f.ring_shown_on("people0"));

  // A press anywhere hides the ring at once and still reaches what is under the pointer.
  ASSERT_TRUE(f.h.t().mouse_down(*f.w, "plain-area"));
  f.h.t().mouse_up(*f.w, "plain-area");
  EXPECT_FALSE(*f.c().ring);
  EXPECT_EQ(f.c().presses_seen, 1);
  EXPECT_FALSE(f.ring_shown_on("people0"));

  f.h.t().key(*f.w, "tab");
  EXPECT_TRUE(f.ring_shown_on(f.focused()));
}

// The form handles Tab on its own root and stops it there: the console's handler would move the
// focus a second time.
TEST(FocusNavigation, TabInsideTheFormMovesOnce) {
  Fixture f;
  f.w->focus_handle_of("console/login-form/login")->focus(*f.w);
  f.h.t().key(*f.w, "tab");
  EXPECT_EQ(f.focused(), "console/login-form/cancel");
  EXPECT_TRUE(*f.c().ring) << "the form shares the console's flag";
  f.h.t().key(*f.w, "shift-tab");
  EXPECT_EQ(f.focused(), "console/login-form/login");
}

// A Tab while the rings already show redraws nothing beyond what the move itself costs.
TEST(FocusNavigation, NoExtraRenderOnceTheRingsShow) {
  Fixture f;
  f.h.t().key(*f.w, "tab");
  std::size_t before = f.c().renders;
  f.w->focus_next();
  f.h.t().run_until_idle();
  const std::size_t for_a_plain_move = f.c().renders - before;
  before = f.c().renders;
  f.h.t().key(*f.w, "tab");
  EXPECT_EQ(f.c().renders - before, for_a_plain_move);
}

// Enter and Space click the focused control once; Escape is not the focus keys' business and goes
// on to the page's own handler.
TEST(FocusNavigation, EnterSpaceAndEscapeWithTheFocusOnAWidget) {
  Fixture f;
  while (f.focused() != "console/start") f.h.t().key(*f.w, "tab");
  f.h.t().key(*f.w, "enter");
  EXPECT_EQ(f.c().starts, 1);
  f.h.t().key(*f.w, "shift-tab");
  ASSERT_EQ(f.focused(), "console/ai-switch");
  f.h.t().key(*f.w, "space");
  EXPECT_TRUE(f.c().ai_on);
  f.h.t().key(*f.w, "escape");
  EXPECT_EQ(f.c().escapes, 1);
  EXPECT_EQ(f.focused(), "console/ai-switch") << "Escape moves no focus";
  EXPECT_TRUE(*f.c().ring);
}

// The settings window has a flag of its own: rings shown there do not show in the console.
TEST(FocusNavigation, EachWindowHasItsOwnRings) {
  Fixture f;
  FocusRingFlag settings_ring = make_focus_ring_flag();
  ui::Window& settings = f.h.open(
      [](const FocusRingFlag& ring) {
        return focus_ring(ring, button("settings-ok", "完成", ButtonKind::Primary), 1);
      },
      {200, 80}, settings_ring);
  f.h.t().key(settings, "tab");
  EXPECT_TRUE(*settings_ring);
  EXPECT_FALSE(*f.c().ring);
  f.h.t().key(*f.w, "tab");
  EXPECT_TRUE(*f.c().ring);
  f.h.t().click(settings, "settings-ok");
  EXPECT_FALSE(*settings_ring);
  EXPECT_TRUE(*f.c().ring);
}

// A view that handles the actions deeper in the tree takes them first.
TEST(FocusNavigation, MoveFocusServesViewsWithTheirOwnHandlers) {
  testing::WidgetHarness h;
  FocusRingFlag ring = make_focus_ring_flag();
  int handled = 0;
  ui::Window& w = h.open(
      [&](const FocusRingFlag& r) {
        return ui::div()
            .id("own")
            .on_action<FocusNext>([&, r](const FocusNext&, ui::EventContext& ecx) {
              ++handled;
              move_focus(r, false, ecx.window);
            })
            .child(focus_ring(r, button("a", "甲", ButtonKind::Secondary), 2))
            .child(focus_ring(r, button("b", "乙", ButtonKind::Secondary), 1));
      },
      {200, 80}, ring);
  h.t().activate(w);
  w.focus_handle_of("page/own/a")->focus(w);
  h.t().key(w, "tab");
  EXPECT_EQ(handled, 1) << "the page's own handler took the action, not the root's";
  EXPECT_TRUE(*ring);
  EXPECT_EQ(h.t().focused(w), "page/own/b") << "wrapped past the last stop to the first";
}

}  // namespace
}  // namespace vantorel::widgets
