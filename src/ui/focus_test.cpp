#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

VANTOREL_UNIT_ACTION(FocusNext, "test::FocusNext");
VANTOREL_UNIT_ACTION(FocusPrevious, "test::FocusPrevious");

// The focus navigation a page builds on the layer: Tab and Shift+Tab move the focus and show the
// rings, a mouse press anywhere hides them again (and still reaches what it pressed).
struct RingPage {
  bool focus_visible = false;
  std::vector<std::string> clicks;
  bool show_extra = true;
  std::size_t renders = 0;

  Element stop(Context<RingPage>& cx, const char* id, int index) {
    return div()
        .id(id)
        .h(10)
        .w(20)
        .border_1()
        .tab_index(index)
        .when(focus_visible,
              [](Element e) {
                return e.focus_style(
                    [](StyleBuilder& s) { s.border_2().border_color(rgb(0x1A6FC2)); });
              })
        .on_click(
            cx.listener([id = std::string(id)](RingPage& p, const ClickEvent&, EventContext&,
                                               Context<RingPage>&) { p.clicks.push_back(id); }));
  }

  Element render(Window&, Context<RingPage>& cx) {
    ++renders;
    auto move = [&](bool backwards) {
      return [self = cx.weak_entity(), backwards](const auto&, EventContext& ecx) {
        self.update(ecx.app, [&](RingPage& p, Context<RingPage>& c) {
          if (!p.focus_visible) {
            p.focus_visible = true;
            c.notify();
          }
        });
        if (backwards)
          ecx.window.focus_previous();
        else
          ecx.window.focus_next();
        ecx.stop_propagation();
      };
    };
    // Tree order differs from tab order on purpose; "b30" and "a30" share an index.
    return div()
        .id("root")
        .size_full()
        .flex_col()
        .on_action<FocusNext>(move(false))
        .on_action<FocusPrevious>(move(true))
        .capture_any_mouse_down(cx.listener(
            [](RingPage& p, const MouseDownEvent&, EventContext&, Context<RingPage>& c) {
              if (p.focus_visible) {
                p.focus_visible = false;
                c.notify();
              }
            }))
        .child(stop(cx, "s60", 60))
        .child(stop(cx, "s16", 16))
        .child(stop(cx, "b30", 30))
        .child(div().id("not-a-stop").h(10).w(20).focusable())
        .child(stop(cx, "s52", 52))
        .child(stop(cx, "a30", 30))
        .child(div().id("skipped").h(10).w(20).tab_index(1).tab_stop(false))
        .child(stop(cx, "s20", 20))
        .when(show_extra, [&](Element e) { return e.child(stop(cx, "neg", -1)); })
        .child(stop(cx, "s24", 24));
  }
};

struct RingFixture {
  testing::TestApp t;
  Entity<RingPage> page;
  Window* w;
  RingFixture() {
    EXPECT_TRUE(t.app().bind_keys({{"tab", FocusNext{}}, {"shift-tab", FocusPrevious{}}}));
    w = &t.open_window({200, 200}, [&](Window&, App& app) {
      page = app.new_entity_value(RingPage{});
      return page;
    });
  }
  RingPage& p() { return *page.slot()->value; }
};

TEST(Focus, TabWalksEveryStopInTabIndexOrderAndWrapsBothWays) {
  RingFixture f;
  const std::vector<std::string> expected = {"root/neg", "root/s16", "root/s20", "root/s24",
                                             "root/b30", "root/a30", "root/s52", "root/s60"};
  std::vector<std::string> forward, backward;
  for (std::size_t i = 0; i < expected.size() + 1; ++i) {
    f.t.key(*f.w, "tab");
    forward.push_back(f.t.focused(*f.w));
  }
  std::vector<std::string> want_forward = expected;
  want_forward.push_back(expected.front());  // wraps
  EXPECT_EQ(forward, want_forward);
  for (std::size_t i = 0; i < expected.size() + 1; ++i) {
    f.t.key(*f.w, "shift-tab");
    backward.push_back(f.t.focused(*f.w));
  }
  // Shift+Tab retraces the same stops, wrapping from the first to the last.
  std::vector<std::string> want_backward(expected.rbegin(), expected.rend());
  want_backward.push_back(expected.back());
  EXPECT_EQ(backward, want_backward);
}

TEST(Focus, FirstTabShowsTheRingAndAPressHidesItAndStillClicks) {
  RingFixture f;
  EXPECT_FALSE(f.p().focus_visible);
  f.t.key(*f.w, "tab");
  EXPECT_TRUE(f.p().focus_visible);
  ElementNode* neg = f.w->find("neg");
  ASSERT_NE(neg, nullptr);
  EXPECT_EQ(neg->frame.style.border_widths.top, 2) << "focus ring drawn";
  EXPECT_EQ(f.w->find("s16")->frame.style.border_widths.top, 1);
  EXPECT_NE(f.t.dump(*f.w).find("div #neg [0,80 20x10] focused"), std::string::npos)
      << f.t.dump(*f.w);

  // A press on another stop hides the rings, reaches the stop and focuses it without a ring.
  f.t.click(*f.w, "s52");
  EXPECT_FALSE(f.p().focus_visible);
  EXPECT_EQ(f.p().clicks, std::vector<std::string>{"s52"});
  EXPECT_EQ(f.t.focused(*f.w), "root/s52");
  EXPECT_EQ(f.w->find("s52")->frame.style.border_widths.top, 1);
  // The next Tab goes on from there and shows the ring again.
  f.t.key(*f.w, "tab");
  EXPECT_EQ(f.t.focused(*f.w), "root/s60");
  EXPECT_TRUE(f.p().focus_visible);
  EXPECT_EQ(f.w->find("s60")->frame.style.border_widths.top, 2);
}

TEST(Focus, AFocusedElementOutsideTheTabOrderContinuesFromItsPlace) {
  RingFixture f;
  // "not-a-stop" (focusable, index 0) sits in the tree between b30 and s52; by index it comes
  // after the negative stop and before s16.
  f.t.click(*f.w, "not-a-stop");
  EXPECT_EQ(f.t.focused(*f.w), "root/not-a-stop");
  f.t.key(*f.w, "tab");
  EXPECT_EQ(f.t.focused(*f.w), "root/s16");
  f.t.click(*f.w, "not-a-stop");
  f.t.key(*f.w, "shift-tab");
  EXPECT_EQ(f.t.focused(*f.w), "root/neg");
}

TEST(Focus, ImplicitHandlesEndWithTheirElement) {
  RingFixture f;
  f.t.key(*f.w, "tab");
  ASSERT_EQ(f.t.focused(*f.w), "root/neg");
  auto kept = f.w->focused();
  ASSERT_TRUE(kept);
  f.page.update(f.t.app(), [](RingPage& p, Context<RingPage>& cx) {
    p.show_extra = false;
    cx.notify();
  });
  f.t.run_until_idle();
  // Our copy keeps the identity alive, but no element takes the focus with it any more.
  EXPECT_EQ(f.t.focused(*f.w), "");
  EXPECT_FALSE(f.w->restore_focus(*kept));
  kept.reset();
  f.t.run_until_idle();
  EXPECT_FALSE(f.w->focused());
  // Tab starts again at the first stop.
  f.t.key(*f.w, "tab");
  EXPECT_EQ(f.t.focused(*f.w), "root/s16");
}

struct Nested {
  FocusHandle outer;
  FocusHandle inner;
  std::optional<FocusHandle> transient = FocusHandle();
  Element render(Window&, Context<Nested>&) {
    auto e = div().id("outer").size_full().flex_col().track_focus(outer).child(
        div().id("inner").h(20).track_focus(inner).focus_style(
            [](StyleBuilder& s) { s.bg(rgb(0x00FF00)); }));
    if (transient) e.child(div().id("transient").h(20).track_focus(*transient));
    return e;
  }
};

TEST(Focus, HandlesFocusBlurContainAndRestore) {
  testing::TestApp t;
  Entity<Nested> view;
  Window& w = t.open_window({100, 100}, [&](Window&, App& app) {
    view = app.new_entity_value(Nested{});
    return view;
  });
  Nested& n = *view.slot()->value;
  EXPECT_TRUE(w.is_active());
  n.inner.focus(w);
  t.run_until_idle();
  EXPECT_TRUE(n.inner.is_focused(w));
  EXPECT_FALSE(n.outer.is_focused(w));
  EXPECT_TRUE(n.outer.contains_focused(w));
  EXPECT_TRUE(n.inner.within_focused(w));
  EXPECT_FALSE(n.outer.within_focused(w));
  EXPECT_EQ(w.find("inner")->frame.style.background.color, rgb(0x00FF00));

  auto saved = w.focused();
  ASSERT_TRUE(saved);
  n.outer.focus(w);
  EXPECT_TRUE(n.inner.within_focused(w));
  EXPECT_TRUE(w.restore_focus(*saved));
  EXPECT_TRUE(n.inner.is_focused(w));
  n.outer.blur(w);  // not the focused one: nothing changes
  EXPECT_TRUE(n.inner.is_focused(w));
  n.inner.blur(w);
  EXPECT_FALSE(w.focused());
  t.run_until_idle();
  EXPECT_NE(w.find("inner")->frame.style.background.color, rgb(0x00FF00));

  // Focus held by a handle that the view drops is gone.
  n.transient->focus(w);
  view.update(t.app(), [](Nested& v, Context<Nested>& cx) {
    v.transient.reset();
    cx.notify();
  });
  t.run_until_idle();
  EXPECT_FALSE(w.focused());
}

TEST(Focus, LostWithTheWindowsActivationAndRegained) {
  testing::TestApp t;
  Entity<Nested> a_view, b_view;
  Window& a = t.open_window({100, 100}, [&](Window&, App& app) {
    a_view = app.new_entity_value(Nested{});
    return a_view;
  });
  Nested& an = *a_view.slot()->value;
  an.inner.focus(a);
  t.run_until_idle();
  ASSERT_TRUE(an.inner.is_focused(a));
  // A second focused window takes the activation: the first keeps its focused element but
  // shows it unfocused until it is active again.
  Window& b = t.open_window({100, 100}, [&](Window&, App& app) {
    b_view = app.new_entity_value(Nested{});
    return b_view;
  });
  EXPECT_TRUE(b.is_active());
  EXPECT_FALSE(a.is_active());
  EXPECT_FALSE(an.inner.is_focused(a));
  EXPECT_NE(a.find("inner")->frame.style.background.color, rgb(0x00FF00));
  t.activate(a);
  EXPECT_TRUE(an.inner.is_focused(a));
  EXPECT_EQ(a.find("inner")->frame.style.background.color, rgb(0x00FF00));
  EXPECT_FALSE(b.is_active());
}

TEST(Focus, PopUpsRefuseTheFocus) {
  testing::TestApp t;
  WindowOptions o;
  o.kind = WindowKind::popup;
  o.focus = false;
  Entity<Nested> view;
  auto h = t.app().open_window(o, [&](Window&, App& app) {
    view = app.new_entity_value(Nested{});
    return view;
  });
  ASSERT_TRUE(h);
  Window& w = *t.app().window(*h);
  t.run_until_idle();
  EXPECT_TRUE(w.refuses_focus());
  view.read(t.app()).inner.focus(w);
  EXPECT_FALSE(w.focused());
  EXPECT_FALSE(w.focus_next());
  w.activate();
  EXPECT_FALSE(w.is_active());
  // A normal window that did not take the focus on open may still be activated.
  WindowOptions quiet;
  quiet.focus = false;
  auto q =
      t.app().open_window(quiet, [&](Window&, App& app) { return app.new_entity_value(Nested{}); });
  Window& qw = *t.app().window(*q);
  EXPECT_FALSE(qw.is_active());
  qw.activate();
  EXPECT_TRUE(qw.is_active());
}

TEST(Focus, APressFocusesTheDeepestElementThatTakesFocus) {
  testing::TestApp t;
  Entity<Nested> view;
  Window& w = t.open_window({100, 100}, [&](Window&, App& app) {
    view = app.new_entity_value(Nested{});
    return view;
  });
  t.click(w, "inner");
  EXPECT_EQ(t.focused(w), "outer/inner");
  t.click(w, "outer");  // below the two children
  EXPECT_EQ(t.focused(w), "outer");
}

}  // namespace
}  // namespace vantorel::ui
