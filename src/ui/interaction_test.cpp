/*
 * Drives a small window with simulated mouse input and checks hover, press, click, propagation,
 * occlusion and window-control behavior. Board renders a fixed element tree whose listeners append
 * labels to one log, so the order of the entries is the order of dispatch. Fixture opens the
 * window, keeps the Board entity within reach of the test and can force a rerender. A test sends
 * input through the TestApp helpers or straight to the window, then reads the log, the window's
 * state or the style of an element it finds by id.
 */
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

struct Board {
  // Id of rule1's parent. Changing it to "other" turns the id path list/rule1 into other/rule1,
  // although rule1 keeps its own id.
  std::string list_id = "list";
  std::vector<std::string> log;
  int last_click_count = 0;
  // The answer the should-close handler in Fixture gives. It starts as false, so a click on
  // "close" leaves the window open until a test sets it.
  bool allow_close = false;
  Element render(Window&, Context<Board>& cx) {
    // Makes a listener that logs a fixed label. The event parameter is generic, so the same helper
    // serves mouse-down and mouse-up listeners, and the label is captured by value because the
    // listener outlives this call.
    auto record = [&](std::string what) {
      return cx.listener(
          [what](Board& b, const auto&, EventContext&, Context<Board>&) { b.log.push_back(what); });
    };
    return div()
        .id("root")
        .size_full()
        .capture_any_mouse_down(record("root capture"))
        .on_any_mouse_down(record("root bubble"))
        .child(div().id(list_id).flex_col().child(
            div()
                .id("rule1")
                .h(20)
                .w(100)
                .bg(rgb(0xFFFFFF))
                .hover([](StyleBuilder& s) { s.bg(rgb(0xEFEEEB)); })
                .active([](StyleBuilder& s) { s.bg(rgb(0xE9E8E4)); })
                .cursor_pointer()
                .on_any_mouse_down(record("rule1 bubble"))
                .on_click(
                    cx.listener([](Board& b, const ClickEvent& e, EventContext&, Context<Board>&) {
                      b.last_click_count = e.click_count();
                      b.log.push_back("click");
                    }))))
        .child(div().id("stopper").h(20).w(100).on_any_mouse_down(
            cx.listener([](Board& b, const MouseDownEvent&, EventContext& ecx, Context<Board>&) {
              b.log.push_back("stopper");
              // Ends the bubble phase here, so "root bubble" is missing from the log after a press
              // on this element. The root's capture listener has already run by then.
              ecx.stop_propagation();
            })))
        .child(div()
                   .id("slider")
                   .h(20)
                   .w(100)
                   .on_mouse_down(MouseButton::left, record("slider down"))
                   .on_mouse_up_out(MouseButton::left, record("slider up outside")))
        // An overlay over the top-left corner: interactive, so it occludes what is beneath.
        .child(div().id("overlay").absolute().top(0).left(80).w(40).h(80).block_pointer())
        .child(div().id("caption").absolute().top(100).left(0).w(100).h(20).window_control_area(
            WindowControlArea::drag))
        .child(
            div()
                .id("close")
                .absolute()
                .top(100)
                .left(120)
                .w(20)
                .h(20)
                .group("close")
                .window_control_area(WindowControlArea::close)
                .child(div()
                           .id("icon")
                           .size(10)
                           .text_color(rgb(0x5F5E59))
                           .group_hover("close", [](StyleBuilder& s) { s.text_color(white()); })));
  }
};

struct Fixture {
  // Declared before board, so it is destroyed after it: the entity handle goes away while the
  // application still exists.
  testing::TestApp t;
  Entity<Board> board;
  Window* w = nullptr;
  Fixture() {
    // The builder fills in board while the window opens. The should-close handler keeps this
    // fixture's address, so the fixture must stay where it is for as long as the window can ask.
    w = &t.open_window({200, 200}, [&](Window& win, App& app) {
      board = app.new_entity_value(Board{});
      win.on_should_close([this](Window&, App& a) { return board.read(a).allow_close; });
      return board;
    });
  }
  // Direct access to the entity's value, without an update or a notify, so clearing the log does
  // not ask for a render.
  std::vector<std::string>& log() { return board.slot()->value->log; }
  // Marks the board as changed and runs the pending work, so the new tree is in place on return.
  // Called without an argument it renders the same ids again.
  void rerender(std::string list_id = "list") {
    board.update(t.app(), [&](Board& b, Context<Board>& cx) {
      b.list_id = list_id;
      cx.notify();
    });
    t.run_until_idle();
  }
};

TEST(Interaction, HoverSurvivesARerenderAndAnIdPathChangeResetsIt) {
  Fixture f;
  ASSERT_TRUE(f.t.hover(*f.w, "rule1"));
  EXPECT_TRUE(f.w->is_hovered("list/rule1"));
  EXPECT_EQ(f.w->find("rule1")->frame.style.background.color, rgb(0xEFEEEB));
  EXPECT_EQ(f.w->cursor(), CursorStyle::pointing_hand);
  f.rerender();
  // One render from opening the window and one from rerender(): the hover style was applied
  // without rendering the Board again.
  EXPECT_EQ(f.w->stats().renders, 2u);
  EXPECT_TRUE(f.w->is_hovered("list/rule1"));
  EXPECT_EQ(f.w->find("rule1")->frame.style.background.color, rgb(0xEFEEEB));

  // Held press: the pressed state is keyed by id path too.
  f.w->dispatch_mouse_down(*f.t.center_of(*f.w, "rule1"), MouseButton::left);
  f.t.run_until_idle();
  EXPECT_TRUE(f.w->is_pressed("list/rule1"));
  // The button is still down, but the element now has another id path, so the pressed state does
  // not carry over to it.
  f.rerender("other");
  EXPECT_FALSE(f.w->is_pressed("other/rule1"));
}

TEST(Interaction, CaptureThenBubbleAndStopPropagation) {
  Fixture f;
  // The press is captured at the root, then bubbles from rule1 to the root. The release follows,
  // away from the slider, and the click comes last.
  f.t.click(*f.w, "rule1");
  // Releases elsewhere reach every up-outside listener; the element decides whether it cares.
  EXPECT_EQ(f.log(), (std::vector<std::string>{"root capture", "rule1 bubble", "root bubble",
                                               "slider up outside", "click"}));
  f.log().clear();
  f.t.mouse_down(*f.w, "stopper");
  EXPECT_EQ(f.log(), (std::vector<std::string>{"root capture", "stopper"}));
}

TEST(Interaction, ClickCountsAndTheirReset) {
  Fixture f;
  f.t.click(*f.w, "rule1", 2);
  EXPECT_EQ(f.board.read(f.t.app()).last_click_count, 2);
  // The pause ends the run of clicks: the next one counts as 1, not as 3.
  f.t.advance(std::chrono::milliseconds(600));
  f.t.click(*f.w, "rule1");
  EXPECT_EQ(f.board.read(f.t.app()).last_click_count, 1);
}

TEST(Interaction, OcclusionByAnInteractiveOverlay) {
  Fixture f;
  // rule1 spans x 0..100; the overlay covers x 80..120 above it.
  f.w->dispatch_mouse_move({90, 10});
  // The point lies in both rule1 and the overlay. The overlay takes the hit, so rule1 logs neither
  // a press nor a click, while the root, as the overlay's ancestor, still sees both phases.
  f.w->dispatch_mouse_down({90, 10}, MouseButton::left);
  f.w->dispatch_mouse_up({90, 10}, MouseButton::left);
  f.t.run_until_idle();
  EXPECT_FALSE(f.w->is_hovered("rule1"));
  EXPECT_TRUE(f.w->is_hovered("overlay"));
  EXPECT_EQ(f.log(),
            (std::vector<std::string>{"root capture", "root bubble", "slider up outside"}));
}

TEST(Interaction, ReleaseOutsideReachesTheElementThatWasPressed) {
  Fixture f;
  f.t.mouse_down(*f.w, "slider");
  // Far outside the 200 by 200 window, so no element is under the pointer when the button comes
  // up.
  f.w->dispatch_mouse_move({500, 500});
  f.w->dispatch_mouse_up({500, 500}, MouseButton::left);
  f.t.run_until_idle();
  EXPECT_EQ(f.log().back(), "slider up outside");
}

TEST(Interaction, WindowControlAreasDragAndCloseThroughShouldClose) {
  Fixture f;
  f.t.mouse_down(*f.w, "caption");
  EXPECT_EQ(f.w->system_moves_started(), 1u);
  f.t.mouse_up(*f.w, "caption");

  f.t.hover(*f.w, "close");
  EXPECT_EQ(f.w->find("icon")->frame.style.text.color, white());
  // Taken while the window is open. The second click on "close" removes the window, after which it
  // is looked up by this handle and not through the pointer in the fixture.
  WindowHandle h = f.w->handle();
  f.t.click(*f.w, "close");
  ASSERT_NE(f.t.app().window(h), nullptr) << "should-close said no";
  f.board.update(f.t.app(), [](Board& b, Context<Board>&) { b.allow_close = true; });
  f.t.click(*f.w, "close");
  EXPECT_EQ(f.t.app().window(h), nullptr);
}

TEST(Interaction, AnUnchangedWindowDoesNoWork) {
  Fixture f;
  // A copy, since auto drops a reference; the later counters are compared with these values.
  auto before = f.w->stats();
  f.t.run_until_idle();
  f.t.advance(std::chrono::seconds(5));
  EXPECT_EQ(f.w->stats().renders, before.renders);
  EXPECT_EQ(f.w->stats().layouts, before.layouts);
  EXPECT_FALSE(f.w->is_dirty());
}

}  // namespace
}  // namespace vantorel::ui
