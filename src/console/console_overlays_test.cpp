// The overlay windows: the panel's opening, its dock thread and events, the preferences that
// re-apply to it, its commands, and the AI strip with or without a follow thread.

#include <gtest/gtest.h>

#include <variant>

#include "console/console.h"
#include "console/console_texts.h"
#include "console/testing/console_harness.h"
#include "panel/corner_size.h"

namespace vantorel::console {
namespace {

using fake::candidate;
using fake::ConsoleHarness;
using panel::DockEvent;
using prefs::PanelPlace;
using prefs::PanelStyle;

// Sets only the three counts and leaves the rest of the profile at its defaults. Hand and bottom
// stay at 17 and 3 for any number of players, so a difference between cases can come from the
// player count alone.
protocol::Profile profile_of(std::uint32_t players) {
  protocol::Profile p;
  p.rules.player_count = players;
  p.rules.hand_count = 17;
  p.rules.bottom_count = 3;
  return p;
}

// A console capturing a window whose panel is open with a dock thread.
void open_docked_panel(ConsoleHarness& h) {
  h.start();
  h.act([](Console& c, auto& cx) {
    // Capture has to start before the panel opens: a dock thread starts only when there is a valid
    // window to follow, and 0x100 is the game handle the dock is then given.
    c.start_capture({capture::CaptureSource::Window{candidate(0x100, "微信 斗地主")}}, cx);
    c.open_panel(cx);
  });
  // ASSERT_EQ can stand only in a function returning void, so the helper returns nothing and the
  // tests take the dock and the panel from the harness themselves.
  ASSERT_EQ(h.world.threads->docks.size(), 1u);
}

TEST(PanelOpening, SizeAndDockConfigurationFollowTheStyleAndThePlayers) {
  struct Case {
    const char* name;
    PanelStyle style;
    std::optional<std::uint32_t> players;
    ui::Size size;
    float base_height;
  };
  // Fifteen columns of 23 less 1, plus 94 and 400: 345 - 1 + 94 + 400 = 838. The columns are the
  // part that varies; with none left the same sum gives 493.
  const float corner_width = 15 * 23 - 1 + 94 + 400;
  // A corner window is 20 higher than the base height its dock is told: 62 gives 82, 60 gives 80
  // and 80 gives 100. Side and edge have sizes of their own, yet their docks still get the corner
  // base height for three players.
  const Case cases[] = {
      {"corner, no round profile", PanelStyle::Corner, {}, {corner_width, 82}, 62},
      {"corner, 3 players", PanelStyle::Corner, 3, {corner_width, 82}, 62},
      {"corner, 2 players", PanelStyle::Corner, 2, {corner_width, 80}, 60},
      {"corner, 4 players", PanelStyle::Corner, 4, {corner_width, 100}, 80},
      {"side", PanelStyle::Side, 3, {300, 620}, 62},
      {"edge", PanelStyle::Edge, 3, {1000, 84}, 62},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    // The style goes into the store before start and is set nowhere else, so the dock's initial
    // style also shows that the console loaded its preferences.
    h.world.prefs->stored.style = k.style;
    h.start();
    h.act([&](Console& c, auto& cx) {
      // The rules must be in place before open_panel, which reads them for the height and the
      // seats. The first case leaves them unset and expects the three-player result.
      if (k.players) c.rules = profile_of(*k.players);
      c.start_capture({capture::CaptureSource::Window{candidate(0x100, "微信 斗地主")}}, cx);
      c.open_panel(cx);
    });
    const auto& opening = h.world.views->panels.back()->opening;
    EXPECT_EQ(opening.options.size, k.size);
    EXPECT_EQ(opening.options.kind, ui::WindowKind::popup);
    EXPECT_EQ(opening.options.title_bar, ui::TitleBar::none);
    // The panel is visible at once but does not ask for the focus, so opening it leaves the
    // keyboard with the window that had it.
    EXPECT_FALSE(opening.options.focus);
    EXPECT_TRUE(opening.options.show);
    EXPECT_EQ(opening.options.background, ui::WindowBackground::transparent);
    EXPECT_EQ(opening.seats.size(), k.players.value_or(3));
    // The title is the same in the cases with 2 and 4 players, so it does not follow the rules set
    // above, unlike the seats.
    EXPECT_EQ(opening.title, "斗地主 · 3 人");
    ASSERT_EQ(h.world.threads->docks.size(), 1u);
    const auto& dock = *h.world.threads->docks[0];
    EXPECT_EQ(dock.game, 0x100u);
    // The dock moves the panel through its native handle, so it must hold the one of the panel
    // just opened.
    EXPECT_EQ(dock.panel, *h.world.views->panels.back()->native);
    EXPECT_EQ(dock.initial.corner_base_height, k.base_height);
    EXPECT_EQ(dock.initial.style, k.style);
    EXPECT_FALSE(dock.initial.collapsed);
  }
}

// Nothing is captured here, so there is no dock and the layout comes from the preferences alone.
// Side flips only for Second, edge flips unless the place is Second, corner flips unless it is
// First. Auto therefore acts as First for side and edge, but as Second for corner.
TEST(PanelOpening, TheLayoutFollowsTheStyleAndPlace) {
  struct Case {
    PanelStyle style;
    PanelPlace place;
    bool flip;
  };
  const Case cases[] = {
      {PanelStyle::Side, PanelPlace::Auto, false},
      {PanelStyle::Side, PanelPlace::First, false},
      {PanelStyle::Side, PanelPlace::Second, true},
      {PanelStyle::Edge, PanelPlace::Auto, true},
      {PanelStyle::Edge, PanelPlace::First, true},
      {PanelStyle::Edge, PanelPlace::Second, false},
      {PanelStyle::Corner, PanelPlace::Auto, true},
      {PanelStyle::Corner, PanelPlace::First, false},
      {PanelStyle::Corner, PanelPlace::Second, true},
  };
  ConsoleHarness h;
  h.start();
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.style) * 10 + static_cast<int>(k.place));
    h.act([&](Console& c, auto& cx) {
      c.prefs.style = k.style;
      // Each style has a place of its own. Setting all three lets one table serve every style
      // without picking the matching field.
      c.prefs.side_place = c.prefs.edge_place = c.prefs.corner_place = k.place;
      c.open_panel(cx);
    });
    const auto& opening = h.world.views->panels.back()->opening;
    EXPECT_EQ(opening.mode, k.style);
    EXPECT_EQ(opening.flip, k.flip);
  }
  // The two windows are the console and the last panel. Nine openings that left their panels
  // behind would make ten.
  EXPECT_EQ(h.t.app().windows().size(), 2u) << "each opening closed the panel before it";
}

TEST(PanelOpening, ThreadsStartOnlyForAValidWindowWithAKnownNativeHandle) {
  struct Case {
    const char* name;
    bool picture;
    bool valid;
    bool native;
  };
  // Each row takes away one condition and keeps the others: a picture has no window to follow, the
  // second window is no longer valid, and the third has no native handle for the overlay. A thread
  // that starts anyway points to the condition that was ignored.
  const Case cases[] = {
      {"picture", true, true, true},
      {"window no longer valid", false, false, true},
      {"no native handle", false, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    h.world.capture->valid = k.valid;
    h.world.views->native_known = k.native;
    h.start();
    h.act([&](Console& c, auto& cx) {
      if (k.picture)
        c.start_capture({capture::CaptureSource::Image{"/t.png"}}, cx);
      else
        c.start_capture({capture::CaptureSource::Window{candidate(0x100, "微信")}}, cx);
      c.open_panel(cx);
      c.open_ai_strip(cx);
    });
    EXPECT_TRUE(h.world.threads->docks.empty());
    EXPECT_TRUE(h.world.threads->follows.empty());
    // A missing thread does not stop the windows from opening. The assertion also guards the
    // dereference of the panel below.
    ASSERT_TRUE(h.c().panel && h.c().ai_strip);
    EXPECT_FALSE(h.c().panel->dock);
    // Nothing else shows a strip without a follow thread: it shows exactly while there is advice.
    const auto strip = h.world.views->strips.back();
    EXPECT_EQ(strip->shown, std::vector<bool>{false});
    // Computing already counts as advice although no result is there yet, so the strip shows;
    // clearing the advice hides it again.
    h.act([](Console& c, auto& cx) {
      c.ai_advice = {tracking::AiAdviceState::Computing{}};
      c.update_ai_strip(cx);
      c.ai_advice = {};
      c.update_ai_strip(cx);
    });
    // The whole history is compared, so a superfluous or missing show call fails as well as a
    // wrong final state.
    EXPECT_EQ(strip->shown, (std::vector<bool>{false, true, false}));
  }
}

TEST(PanelOpening, AFailedOpeningShowsTheErrorAndPushesNothing) {
  ConsoleHarness h;
  h.world.views->fail_panel = true;
  // The test never calls open_panel itself. The flag makes start open the panel, so the failure
  // happens during startup and must leave a running console with an error to show.
  h.start(fake::start_options(true));
  EXPECT_FALSE(h.c().panel);
  EXPECT_EQ(h.c().error, "无法打开记牌面板");
}

TEST(DockEvents, AreAppliedToThePanelAndAMovedCornerIsSavedAsDropped) {
  ConsoleHarness h;
  open_docked_panel(h);
  auto dock = h.world.threads->docks[0];
  auto panel = h.world.views->panels[0];
  // Created after the panel is open, so that redraws caused by the setup are not counted.
  fake::NotifyCounter notified(h.t.app(), h.weak);
  // Opening has already pushed models and may have saved, so the checks below compare with these
  // starting counts.
  const auto pushes = panel->models.size();
  const auto saves = h.world.prefs->saves.size();
  dock->send({DockEvent::Layout{PanelStyle::Corner, true, false}});
  dock->send({DockEvent::Hover{true, false}});
  dock->send({DockEvent::Scale{true, 0.75f, 500}});
  // An offset outside the preferences' range: a drop is kept as the user made it.
  dock->send({DockEvent::Moved{true, {-5000.0f, 33.0f}}});
  ASSERT_TRUE(h.settle_until([&] { return panel->dock_events.size() == 4; }));
  // Each of the four events pushes one model, while the save count below grows by one: of these
  // events only the move is written to the preferences.
  EXPECT_EQ(panel->models.size(), pushes + 4);
  EXPECT_EQ(notified.count(), 0) << "dock events do not redraw the console";
  EXPECT_EQ(h.c().prefs.corner_place, PanelPlace::Second);
  EXPECT_EQ(h.c().prefs.corner_offset_bottom, (prefs::FloatPair{-5000.0f, 33.0f}));
  ASSERT_EQ(h.world.prefs->saves.size(), saves + 1);
  EXPECT_EQ(h.world.prefs->saves.back().corner_offset_bottom, (prefs::FloatPair{-5000.0f, 33.0f}));
  // The flag picks which corner was dropped on. True stored Second with corner_offset_bottom;
  // false stores First with corner_offset, so the two corners remember separate offsets.
  dock->send({DockEvent::Moved{false, {20.0f, 30.0f}}});
  ASSERT_TRUE(h.settle_until([&] { return panel->dock_events.size() == 5; }));
  EXPECT_EQ(h.c().prefs.corner_place, PanelPlace::First);
  EXPECT_EQ(h.c().prefs.corner_offset, (prefs::FloatPair{20.0f, 30.0f}));
}

TEST(DockEvents, EveryPushTellsTheDockItsColumnsAlsoWhenNoneAreLeft) {
  ConsoleHarness h;
  h.world.prefs->stored.hide_finished = true;
  fake::start_round_on_window(h);
  auto dock = h.world.threads->docks.back();
  tracking::GameSnapshot s;
  s.hand_cards.assign(17, 0);
  // Kinds 0 to 4 have a card left and kinds 5 to 14 have none. With finished kinds hidden, five of
  // the fifteen columns remain.
  for (std::int32_t kind = 0; kind < 15; ++kind)
    s.remaining_cards.push_back({kind, kind < 5 ? 1u : 0u});
  h.world.session->last().send_event(tracking::SessionEvent::Snapshot{1, 1, s});
  ASSERT_TRUE(h.settle_until([&] { return h.c().snapshot.has_value(); }));
  EXPECT_EQ(dock->shared->config().columns, 5u);
  s.remaining_cards.clear();  // every kind finished: no column left
  h.world.session->last().send_event(tracking::SessionEvent::Snapshot{2, 2, s});
  ASSERT_TRUE(h.settle_until([&] { return h.c().snapshot->remaining_cards.empty(); }));
  // Zero must be sent like any other count. If an empty list were skipped, the dock would keep the
  // 5 from the snapshot before.
  EXPECT_EQ(dock->shared->config().columns, 0u);
  h.act([](Console& c, auto& cx) {
    c.prefs.style = PanelStyle::Corner;
    c.open_panel(cx);
  });
  const auto size = h.world.views->panels.back()->opening.options.size;
  // With no columns the width is 0 - 1 + 94 + 400 = 493, so the window still opens with a usable
  // size.
  EXPECT_EQ(size.width, 0 * 23 - 1 + 94 + 400.0f);
  EXPECT_GT(size.height, 0);
}

TEST(DockEvents, WindowGoneEndsTheTaskAndKeepsThePanel) {
  ConsoleHarness h;
  open_docked_panel(h);
  auto dock = h.world.threads->docks[0];
  auto panel = h.world.views->panels[0];
  dock->send({DockEvent::WindowGone{}});
  // The task has ended once nobody takes the dock's events any more.
  ASSERT_TRUE(h.settle_until([&] { return dock->events->is_closed(); }));
  EXPECT_TRUE(h.c().panel);
  // The console handles WindowGone itself: its task ends, and the event is not passed on to the
  // panel.
  EXPECT_TRUE(panel->dock_events.empty());
}

TEST(DockEvents, AnEarlierPanelsDockSpeaksForNoWindow) {
  ConsoleHarness h;
  open_docked_panel(h);
  auto old_dock = h.world.threads->docks[0];
  h.act([](Console& c, auto& cx) { c.open_panel(cx); });
  ASSERT_EQ(h.world.threads->docks.size(), 2u);
  // The stop flag is already set when open_panel returns, before the old thread has had a chance
  // to react.
  EXPECT_TRUE(old_dock->stop->load());
  old_dock->send({DockEvent::Layout{PanelStyle::Edge, false, false}});
  // Waiting for the closed queue comes first: before that, an empty event list could just mean
  // that the late event had not been handled yet.
  ASSERT_TRUE(h.settle_until([&] { return old_dock->events->is_closed(); }));
  EXPECT_TRUE(h.world.views->panels.back()->dock_events.empty());
}

TEST(PreferenceChanges, WithADockTheDockDecidesTheLayoutAndThePanelUnfolds) {
  ConsoleHarness h;
  open_docked_panel(h);
  auto dock = h.world.threads->docks[0];
  auto panel = h.world.views->panels[0];
  h.world.views->command({PanelCommand::SetCollapsed{true}});
  // Commands from the panel are queued, so they take effect only once the app has run. The
  // handlers called through act below have done their work when act returns.
  h.t.run_until_idle();
  EXPECT_EQ(panel->collapsed, std::vector<bool>{true});
  EXPECT_TRUE(dock->shared->config().collapsed);
  h.act([](Console& c, auto& cx) { c.set_panel_style(PanelStyle::Edge, cx); });
  EXPECT_TRUE(panel->layouts.empty()) << "the dock reports the layout it uses";
  // A change of style unfolds a folded panel, and the dock's configuration must agree with what
  // the panel was told.
  EXPECT_EQ(panel->collapsed, (std::vector<bool>{true, false}));
  const auto config = dock->shared->config();
  EXPECT_EQ(config.style, PanelStyle::Edge);
  EXPECT_FALSE(config.collapsed);
  EXPECT_EQ(h.world.prefs->saves.back().style, PanelStyle::Edge);
}

TEST(PreferenceChanges, WithoutADockThePreferredLayoutIsSet) {
  ConsoleHarness h;
  h.start();
  // Without a capture no dock reports a layout back, so the console has to set it on the panel
  // directly.
  h.act([](Console& c, auto& cx) {
    c.open_panel(cx);
    c.place_from_preview(3, cx);
  });
  auto panel = h.world.views->panels[0];
  ASSERT_FALSE(panel->layouts.empty());
  // Preview slot 3 is the edge style at its second place, which is the one edge place that does
  // not flip.
  EXPECT_EQ(panel->layouts.back(), (std::pair{PanelStyle::Edge, false}));
  EXPECT_EQ(h.c().prefs.edge_place, PanelPlace::Second);
}

TEST(PreferenceChanges, EachHandlerSavesAndHandsTheDockAWholeConfiguration) {
  struct Case {
    const char* name;
    std::function<void(Console&, ui::Context<Console>&)> act;
    std::function<bool(const panel::DockConfig&)> check;
  };
  // The place row expects side_place because the side style is in use by default; the fade row
  // expects false because fading starts switched on. The hide-finished row accepts any
  // configuration, so it tests just the save.
  const Case cases[] = {
      {"style", [](Console& c, auto& cx) { c.set_panel_style(PanelStyle::Corner, cx); },
       [](const panel::DockConfig& d) { return d.style == PanelStyle::Corner; }},
      {"place of the side", [](Console& c, auto& cx) { c.set_panel_place(PanelPlace::Second, cx); },
       [](const panel::DockConfig& d) { return d.side_place == PanelPlace::Second; }},
      {"preview slot 4", [](Console& c, auto& cx) { c.place_from_preview(4, cx); },
       [](const panel::DockConfig& d) {
         return d.style == PanelStyle::Corner && !d.corner_bottom;
       }},
      {"side room", [](Console& c, auto& cx) { c.set_no_room_mode("side-room", true, cx); },
       [](const panel::DockConfig& d) { return d.collapse_when_no_room; }},
      {"fade", [](Console& c, auto& cx) { c.toggle_fade_on_hover(cx); },
       [](const panel::DockConfig& d) { return !d.fade_on_hover; }},
      {"rack only", [](Console& c, auto& cx) { c.toggle_rack_only(cx); },
       [](const panel::DockConfig& d) { return d.rack_only; }},
      {"hide finished", [](Console& c, auto& cx) { c.toggle_hide_finished(cx); },
       [](const panel::DockConfig&) { return true; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh harness per row keeps the toggles at their defaults and stops one row's change from
    // satisfying the next row's check.
    ConsoleHarness h;
    open_docked_panel(h);
    const auto saves = h.world.prefs->saves.size();
    h.act([&](Console& c, auto& cx) { k.act(c, cx); });
    EXPECT_EQ(h.world.prefs->saves.size(), saves + 1);
    EXPECT_TRUE(k.check(h.world.threads->docks[0]->shared->config()));
  }
  ConsoleHarness h;
  open_docked_panel(h);
  h.act([](Console& c, auto& cx) {
    // Written straight into the preferences, so the dock hears of the new style only through the
    // configuration that set_no_room_mode sends. The dock has one no-room field, filled from the
    // switch of the style in use.
    c.prefs.style = PanelStyle::Edge;
    c.set_no_room_mode("edge-room", true, cx);
  });
  EXPECT_TRUE(h.world.threads->docks[0]->shared->config().collapse_when_no_room)
      << "the edge style uses its own no-room switch";
}

TEST(PanelCommands, SwapCornerOpenConsoleAndRackOnly) {
  ConsoleHarness h;
  open_docked_panel(h);
  auto dock = h.world.threads->docks[0];
  auto panel = h.world.views->panels[0];
  // Auto is set explicitly to fix the starting point: the first swap turns it into Second, and the
  // next one goes to First.
  h.act([](Console& c, auto&) { c.prefs.corner_place = PanelPlace::Auto; });
  h.world.views->command({PanelCommand::SwapCorner{}});
  h.t.run_until_idle();
  EXPECT_EQ(h.c().prefs.corner_place, PanelPlace::Second);
  h.world.views->command({PanelCommand::SwapCorner{}});
  h.t.run_until_idle();
  EXPECT_EQ(h.c().prefs.corner_place, PanelPlace::First);

  // Minimized first, so that OpenConsole has something to undo.
  h.console_window()->minimize();
  h.world.views->command({PanelCommand::OpenConsole{}});
  h.t.run_until_idle();
  EXPECT_FALSE(h.console_window()->minimized());

  // Folded, then rack-only: the dock hears of the switch but the panel stays folded.
  h.world.views->command({PanelCommand::SetCollapsed{true}});
  h.t.run_until_idle();
  const auto pushes = panel->models.size();
  h.world.views->command({PanelCommand::ToggleRackOnly{}});
  h.t.run_until_idle();
  EXPECT_TRUE(h.c().prefs.corner_rack_only);
  EXPECT_TRUE(h.world.prefs->saves.back().corner_rack_only);
  EXPECT_TRUE(dock->shared->config().rack_only);
  // Unlike a change of style, the rack-only switch must not unfold the panel, so the configuration
  // carries both flags at once.
  EXPECT_TRUE(dock->shared->config().collapsed);
  EXPECT_EQ(panel->models.size(), pushes + 1);
  EXPECT_TRUE(panel->models.back().rack_only);
}

TEST(AiStrip, OpensHiddenWithItsSizeAndFollowsTheAdviceAndThePosition) {
  ConsoleHarness h;
  open_docked_panel(h);
  h.act([](Console& c, auto& cx) { c.update_ai_strip(cx); });  // no strip: nothing happens
  EXPECT_TRUE(h.world.views->strips.empty());
  h.act([](Console& c, auto& cx) { c.open_ai_strip(cx); });
  ASSERT_EQ(h.world.threads->follows.size(), 1u);
  auto follow = h.world.threads->follows[0];
  auto strip = h.world.views->strips[0];
  // The strip opens hidden, and the follow thread starts with the same state, so the two agree
  // until there is advice to show.
  EXPECT_FALSE(strip->opening.options.show);
  EXPECT_FALSE(strip->opening.options.movable);
  EXPECT_TRUE(follow->initial.hidden);
  EXPECT_FALSE(follow->initial.compact);
  EXPECT_EQ(follow->initial.size.height, 36);
  // The right position uses the compact form: the follow thread gets the new size of 140 by 132,
  // and the strip itself is told through the second value of its state.
  h.act([](Console& c, auto& cx) { c.set_ai_position(prefs::AiPosition::Right, cx); });
  EXPECT_TRUE(follow->shared->contents().compact);
  EXPECT_EQ(follow->shared->contents().size, (panel::LogicalSize{140, 132}));
  EXPECT_TRUE(strip->states.back().second);
  EXPECT_EQ(h.world.prefs->saves.back().ai_position, prefs::AiPosition::Right);
  // Reopening closes the previous strip first.
  h.act([](Console& c, auto& cx) { c.open_ai_strip(cx); });
  EXPECT_TRUE(strip->released);
  EXPECT_TRUE(follow->stop->load());
  // The console, the panel and the new strip. A fourth window would mean that the previous strip
  // was left open.
  EXPECT_EQ(h.t.app().windows().size(), 3u);
}

}  // namespace
}  // namespace vantorel::console
