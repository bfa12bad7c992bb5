/*
 * Checks the dock thread's decisions against a fake platform whose windows, pointer and clock are
 * plain fields and whose calls are recorded. Most tests build a Rig, change the fake or the shared
 * configuration, run some ticks by hand, and compare the recorded calls and drained events. The
 * loop tests run on the test's own thread and stop from inside the fake pause. Only the last test
 * starts a real thread, and it can follow that thread through the queue and the shared handles
 * alone.
 */
#include "panel/dock_thread.h"

#include <gtest/gtest.h>

#include "panel/testing/fake_overlay_platform.h"

namespace vantorel::panel {
namespace {

using namespace std::chrono_literals;
using fake::FakeOverlayPlatform;
using fake::FakeWindow;
using platform::PointerState;
using platform::ScreenRect;

constexpr platform::WindowId kGame = 1, kPanel = 2, kOther = 3;
// The frame is wider than the client area by 10 on each side and taller by 30 at the top and 10 at
// the bottom. Side docking follows the frame and the corner follows the client area, so mixing
// them up changes the expected numbers.
constexpr ScreenRect kFrame{400, 200, 1400, 900};
constexpr ScreenRect kClient{410, 230, 1390, 890};

// An empty frame or client stands for a window whose query fails.
FakeWindow window_with(std::optional<ScreenRect> frame, std::optional<ScreenRect> client,
                       std::optional<platform::WindowId> owner = std::nullopt) {
  FakeWindow w;
  w.frame = frame;
  w.client = client;
  w.owner = owner;
  return w;
}

DockConfig side_config() {
  DockConfig c;
  c.style = PanelStyle::Side;
  return c;
}

// With fading off, the first field of the expected Hover events stays false.
DockConfig corner_config(bool bottom = false) {
  DockConfig c;
  c.style = PanelStyle::Corner;
  c.corner_bottom = bottom;
  c.corner_offset = {12, 12};
  c.fade_on_hover = false;
  return c;
}

// The ticker keeps a reference to fake, so fake is declared first and destroyed last. The sender
// moves into the ticker and only the receiver remains usable here.
struct Rig {
  FakeOverlayPlatform fake;
  std::shared_ptr<DockShared> shared;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  Queue<DockEvent> queue = unbounded_queue<DockEvent>();
  std::unique_ptr<DockTicker> ticker;

  explicit Rig(DockConfig config) : shared(std::make_shared<DockShared>(config)) {
    fake.windows[kGame] = window_with(kFrame, kClient);
    fake.windows[kPanel] = window_with(std::nullopt, ScreenRect{0, 0, 300, 620});
    // From bottom to top: the panel already stands right above the game, so an undisturbed rig
    // needs no restacking.
    fake.stacking = {kGame, kPanel};
    fake.work = ScreenRect{0, 0, 1920, 1080};
    // The pointer is away from the panel, with Ctrl and the button up.
    fake.pointer = PointerState{{0, 0}, false, false};
    ticker =
        std::make_unique<DockTicker>(fake, kGame, kPanel, shared, std::move(queue.sender), stop);
    ticker->start();
  }

  bool tick() { return ticker->tick(); }
  // An ASSERT needs a function that returns void, which is why this loop is separate from tick().
  // It stops at the first tick that reports the end.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(tick());
  }
  // Draining empties the queue, so each call returns just what was sent since the previous one.
  // Several tests call it only to discard the first events.
  std::vector<DockEvent> events() {
    std::vector<DockEvent> out;
    for (auto r = queue.receiver.try_receive(); r.item; r = queue.receiver.try_receive()) {
      out.push_back(std::move(*r.item));
    }
    return out;
  }
  ScreenRect panel_client() { return *fake.windows[kPanel].client; }
};

DockEvent layout(PanelStyle mode, bool flip, bool tab = false) {
  return DockEvent{DockEvent::Layout{mode, flip, tab}};
}

TEST(DockTicker, TakesThePanelOverAtStart) {
  Rig rig(side_config());
  EXPECT_EQ(rig.fake.calls.attached,
            (std::vector<std::pair<platform::WindowId, platform::WindowId>>{{kPanel, kGame}}));
}

TEST(DockTicker, SendsEventsOnceAndMovesOnlyOnChange) {
  Rig rig(side_config());
  rig.ticks(5);
  EXPECT_EQ(rig.events(), std::vector<DockEvent>{layout(PanelStyle::Side, false)});
  // The panel starts at the frame's right edge, 1400, is 300 wide and takes the frame's full
  // height.
  EXPECT_EQ(rig.fake.calls.placed, (std::vector<ScreenRect>{ScreenRect{1400, 200, 1700, 900}}));
  EXPECT_TRUE(rig.fake.calls.restacks.empty());  // already right above the game
  // Side docking wants the mouse taken, which is also the remembered starting value, so no call is
  // made.
  EXPECT_TRUE(rig.fake.calls.click_through.empty());
  EXPECT_EQ(rig.fake.calls.shows, 0u);  // shown from the start

  // The game moves: one new placement, no new event.
  rig.fake.windows[kGame].frame = ScreenRect{300, 200, 1300, 900};
  // Only the frame was changed, not the client area, which shows that the side panel follows the
  // frame.
  rig.ticks(3);
  EXPECT_TRUE(rig.events().empty());
  EXPECT_EQ(rig.fake.calls.placed.size(), 2u);
  EXPECT_EQ(rig.fake.calls.placed.back(), (ScreenRect{1300, 200, 1600, 900}));

  // Moved to the right edge of the screen: the panel goes left and says so once.
  rig.fake.windows[kGame].frame = ScreenRect{1700, 200, 1920, 900};
  // The frame now ends at 1920, the edge of the work area, so the 300 pixels fit only on the left,
  // from 1400 to 1700. The flip changes the layout and causes the event.
  rig.ticks(3);
  EXPECT_EQ(rig.events(), std::vector<DockEvent>{layout(PanelStyle::Side, true)});
  EXPECT_EQ(rig.fake.calls.placed.size(), 3u);
}

TEST(DockTicker, CornerReportsScaleThenLayoutAndLetsClicksThrough) {
  Rig rig(corner_config());
  rig.ticks(4);
  const auto events = rig.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<DockEvent::Scale>(events[0].value));
  EXPECT_EQ(events[1], layout(PanelStyle::Corner, false));
  // Click-through starts off, so the first corner tick turns it on and the three later ticks find
  // nothing to change.
  EXPECT_EQ(rig.fake.calls.click_through, std::vector<bool>{true});
  EXPECT_EQ(rig.fake.calls.placed.size(), 1u);
}

TEST(DockTicker, HidesWithTheGameAndShowsWithoutNewEvents) {
  Rig rig(side_config());
  rig.ticks(2);
  rig.events();
  struct Step {
    const char* name;
    std::function<void(Rig&)> change;
    std::size_t hides, shows;
  } steps[] = {
      {"minimised", [](Rig& r) { r.fake.windows[kGame].minimized = true; }, 1, 0},
      {"restored", [](Rig& r) { r.fake.windows[kGame].minimized = false; }, 1, 1},
      {"hidden by the user", [](Rig& r) { r.shared->set_hidden(true); }, 2, 1},
      {"shown by the user", [](Rig& r) { r.shared->set_hidden(false); }, 2, 2},
      {"game unmapped", [](Rig& r) { r.fake.windows[kGame].visible = false; }, 3, 2},
      {"game mapped", [](Rig& r) { r.fake.windows[kGame].visible = true; }, 3, 3},
  };
  // The steps build on one rig, so the expected hides and shows are running totals.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.change(rig);
    rig.ticks(3);  // repeated ticks hide and show once
    EXPECT_EQ(rig.fake.calls.hides, s.hides);
    EXPECT_EQ(rig.fake.calls.shows, s.shows);
  }
  // The remembered layout and placement survive the hiding, so coming back to the same place
  // neither reports nor moves anything.
  EXPECT_TRUE(rig.events().empty());
  EXPECT_EQ(rig.fake.calls.placed.size(), 1u);
}

TEST(DockTicker, MovesAHiddenPanelBeforeShowingIt) {
  Rig rig(side_config());
  rig.ticks(1);
  rig.shared->set_hidden(true);
  rig.ticks(1);
  rig.fake.windows[kGame].frame = ScreenRect{300, 200, 1300, 900};
  rig.shared->set_hidden(false);
  // The first placement came from the first tick. The move made while hidden is acted on only now,
  // which makes the second.
  rig.ticks(1);
  // Shown once, after its second placement (at the game's new place), never before it.
  EXPECT_EQ(rig.fake.calls.placed_at_show, std::vector<std::size_t>{2});
}

TEST(DockTicker, SkipsTicksWhoseQueriesFail) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> change;
  } cases[] = {
      {"no frame", [](Rig& r) { r.fake.windows[kGame].frame.reset(); }},
      {"empty frame",
       [](Rig& r) {
         r.fake.windows[kGame].frame = ScreenRect{5, 5, 5, 900};
       }},
      {"no client area", [](Rig& r) { r.fake.windows[kGame].client.reset(); }},
      {"no work area", [](Rig& r) { r.fake.work.reset(); }},
  };
  // Each case needs a new rig, because an earlier successful tick would have left a placement and
  // a layout behind. ticks() also asserts that a failed query does not end the thread.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(side_config());
    c.change(rig);
    rig.ticks(2);
    EXPECT_TRUE(rig.events().empty());
    EXPECT_TRUE(rig.fake.calls.placed.empty());
  }
}

TEST(DockTicker, EndsWhenAWindowIsGone) {
  for (platform::WindowId gone : {kGame, kPanel}) {
    SCOPED_TRACE(gone);
    Rig rig(side_config());
    rig.ticks(1);
    // Drops the first tick's layout, so that WindowGone is the only event left to compare.
    rig.events();
    rig.fake.windows[gone].exists = false;
    EXPECT_FALSE(rig.tick());
    EXPECT_EQ(rig.events(), std::vector<DockEvent>{DockEvent{DockEvent::WindowGone{}}});
  }
}

TEST(DockTicker, KeepsThePanelJustAboveTheGame) {
  Rig rig(side_config());
  rig.fake.windows[kOther] = FakeWindow{};
  rig.fake.windows[4] = window_with(std::nullopt, std::nullopt, kGame);  // the game's own dialog
  // The game's own dialog may stay between the game and the panel, but the other window may not.
  rig.fake.stacking = {kGame, 4, kOther, kPanel};
  rig.ticks(3);
  // The panel goes directly below kOther, once in three ticks, since the later ones find the order
  // right.
  EXPECT_EQ(rig.fake.calls.restacks, std::vector<std::optional<platform::WindowId>>{kOther});
  EXPECT_EQ(rig.fake.stacking, (std::vector<platform::WindowId>{kGame, 4, kPanel, kOther}));
}

TEST(DockTicker, ClickThroughChangesOnlyOnChange) {
  Rig rig(corner_config());
  rig.ticks(2);
  // Ctrl over the panel's body: it takes the mouse, and its window grows for the toolbar.
  const ScreenRect placed = rig.panel_client();
  rig.fake.pointer = PointerState{{placed.left + 10, placed.top + 40}, true, false};
  // Two ticks are needed: the first makes the panel interactive and turns click-through off, the
  // second places the taller window.
  rig.ticks(2);
  EXPECT_EQ(rig.fake.calls.click_through, (std::vector<bool>{true, false}));
  const auto events = rig.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (DockEvent{DockEvent::Hover{false, true}}));
  EXPECT_EQ(rig.panel_client().height(), placed.height() + 40);

  // Ctrl let go and the pointer away: after a second the clicks pass through again.
  rig.fake.pointer = PointerState{{0, 0}, false, false};
  // This tick sees Ctrl released at the old time. Moving the fake clock then ends the linger
  // without a real wait.
  rig.tick();
  rig.fake.clock += 1s;
  rig.ticks(2);
  EXPECT_EQ(rig.fake.calls.click_through, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(rig.events(), (std::vector<DockEvent>{DockEvent{DockEvent::Hover{false, false}}}));
  EXPECT_EQ(rig.panel_client().height(), placed.height());

  // Side docking always takes clicks.
  rig.shared->set_config(side_config());
  rig.ticks(2);
  EXPECT_EQ(rig.fake.calls.click_through, (std::vector<bool>{true, false, true, false}));
}

// Ctrl-drags the placed corner panel to `to` and lets go.
void drag_panel_to(Rig& rig, ScreenRect to) {
  // The window's position and the pointer are set by hand, as the fake does not link them. The
  // caller finds Moved among the events still queued.
  const ScreenRect placed = rig.panel_client();
  rig.fake.pointer = PointerState{{placed.left + 10, placed.top + 40}, true, true};
  rig.tick();
  // Counted after the tick that starts the drag, so that only placements made during the drag
  // would fail the check.
  const std::size_t placements = rig.fake.calls.placed.size();
  rig.fake.windows[kPanel].client = to;  // the window system moves it under the pointer
  rig.ticks(3);
  EXPECT_EQ(rig.fake.calls.placed.size(), placements) << "moved while being dragged";
  // The pointer holds the same spot of the panel as at the start, and Ctrl stays down while the
  // button is released. That tick reports the drop.
  rig.fake.pointer = PointerState{{to.left + 10, to.top + 40}, true, false};
  rig.tick();
}

TEST(DockTicker, DroppedCornerPanelStaysWhereItWasDropped) {
  Rig rig(corner_config(false));
  rig.ticks(2);
  rig.events();
  const ScreenRect start = rig.panel_client();
  // The top of 700 is below the middle of the client area, (230 + 890) / 2 = 560, so the drop
  // belongs to the bottom corner. The 40 extra pixels are the toolbar of a panel that takes the
  // mouse.
  const ScreenRect dropped =
      ScreenRect::from_size(start.left - 100, 700, start.width(), start.height() + 40);
  drag_panel_to(rig, dropped);
  const auto events = rig.events();
  ASSERT_FALSE(events.empty());
  const auto* moved = std::get_if<DockEvent::Moved>(&events.back().value);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->corner_bottom);
  // The panel began 12 pixels from the client area's right edge and moved 100 to the left, so the
  // horizontal offset becomes 112.
  EXPECT_EQ(moved->corner_offset, (FloatPair{static_cast<float>(kClient.right - dropped.right),
                                             static_cast<float>(kClient.bottom - dropped.bottom)}));
  const DockConfig stored = rig.shared->config();
  EXPECT_TRUE(stored.corner_bottom);
  EXPECT_EQ(stored.corner_offset, moved->corner_offset);

  // The next tick reports the bottom corner and places the panel from the new offset.
  rig.tick();
  const auto after = rig.events();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], layout(PanelStyle::Corner, true));
  // The right and bottom edges are compared because a bottom corner is anchored there; the height
  // depends on whether the toolbar is still shown.
  EXPECT_EQ(rig.panel_client().right, dropped.right);
  EXPECT_EQ(rig.panel_client().bottom, dropped.bottom);
}

TEST(DockTicker, NoRoomTabIsReportedAsATab) {
  DockConfig config = side_config();
  config.collapse_when_no_room = true;
  Rig rig(config);
  // The frame spans the whole work area, which leaves no room on either side.
  rig.fake.windows[kGame].frame = ScreenRect{0, 200, 1920, 900};
  rig.ticks(2);
  EXPECT_EQ(rig.events(), std::vector<DockEvent>{layout(PanelStyle::Side, false, true)});
  // The tab is kFoldedThickness wide, 1920 - 28 = 1892, and kFoldedSideHeight high, from 200 to
  // 400.
  EXPECT_EQ(rig.panel_client(), (ScreenRect{1892, 200, 1920, 400}));
  // Room again: the full side panel, no longer a tab.
  rig.fake.windows[kGame].frame = kFrame;
  rig.ticks(2);
  EXPECT_EQ(rig.events(), std::vector<DockEvent>{layout(PanelStyle::Side, false, false)});
}

TEST(DockTicker, DraggedCornerFallbackStaysAtTheTop) {
  Rig rig(side_config());  // the corner setting says bottom
  // The same full-width frame as for the tab, but without collapse_when_no_room, so the corner
  // layout stands in.
  rig.fake.windows[kGame].frame = ScreenRect{0, 200, 1920, 900};
  rig.ticks(2);
  EXPECT_EQ(rig.events().back(), layout(PanelStyle::Corner, false));
  const ScreenRect start = rig.panel_client();
  const ScreenRect dropped =
      ScreenRect::from_size(start.left - 50, 700, start.width(), start.height() + 40);
  drag_panel_to(rig, dropped);
  const auto events = rig.events();
  ASSERT_FALSE(events.empty());
  const auto* moved = std::get_if<DockEvent::Moved>(&events.back().value);
  ASSERT_TRUE(moved);
  // The drop at 700 lies in the lower half, yet the fallback keeps to the top, and the stored
  // setting changes to match.
  EXPECT_FALSE(moved->corner_bottom);
  EXPECT_FALSE(rig.shared->config().corner_bottom);

  rig.tick();
  // The layout is the same as before the drag and is sent again only because a drop clears the
  // remembered one.
  EXPECT_EQ(rig.events(), std::vector<DockEvent>{layout(PanelStyle::Corner, false)});
  // With a top corner the panel is anchored at its top edge, so that edge is compared here instead
  // of the bottom.
  EXPECT_EQ(rig.panel_client().top, dropped.top);
  EXPECT_EQ(rig.panel_client().right, dropped.right);
}

TEST(DockTicker, RackOnlySwitchReachesTheThread) {
  DockConfig config = corner_config();
  config.corner_lanes = 200;
  config.corner_base_height = 60;
  config.corner_scale = 1.0f;
  Rig rig(config);
  rig.fake.windows[kGame].client = ScreenRect{0, 0, 1200, 800};
  rig.ticks(1);
  rig.events();
  const std::int64_t full_width = rig.panel_client().width();
  rig.shared->set_rack_only(true);
  rig.ticks(2);
  // The mode, flip and tab stay the same, so the new width is reported by a Scale event alone.
  EXPECT_EQ(rig.events(), (std::vector<DockEvent>{DockEvent{DockEvent::Scale{false, 1.0f, 370}}}));
  EXPECT_EQ(rig.panel_client().width(), 370);
  EXPECT_LT(370, full_width);
}

TEST(DockLoop, StopEndsTheLoopWithoutAnotherTick) {
  struct Case {
    const char* name;
    int sleeps_before_stop;  // 0: stopped before the loop starts
    std::size_t placements;
  } cases[] = {
      {"stopped before the first tick", 0, 0},
      {"stopped during the first pause", 1, 0},
      {"stopped after some ticks", 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(side_config());
    int sleeps = 0;
    if (c.sleeps_before_stop == 0) rig.stop->store(true);
    // The stop arrives during a pause, where the loop's second look must catch it. With 3 sleeps,
    // the first two are followed by ticks and the third by none. Those two ticks place the panel
    // once, as nothing moved in between.
    rig.fake.on_sleep = [&](FakeOverlayPlatform&) {
      if (++sleeps == c.sleeps_before_stop) rig.stop->store(true);
    };
    run_dock_loop(*rig.ticker, rig.fake, *rig.stop);
    EXPECT_EQ(rig.fake.calls.placed.size(), c.placements);
    // The ticks before the stop sent their layout; nothing was sent after it.
    EXPECT_EQ(rig.events().size(), c.placements);
  }
}

TEST(DockLoop, EventsAfterAStopAreNotSent) {
  Rig rig(side_config());
  rig.stop->store(true);
  // A stop silences only the events. tick() itself still does its work and still returns false for
  // a vanished window; ending is left to the loop.
  EXPECT_TRUE(rig.tick());
  rig.fake.windows[kGame].exists = false;
  EXPECT_FALSE(rig.tick());
  EXPECT_TRUE(rig.events().empty());
}

TEST(SpawnDockThread, RunsUntilStoppedAndThenClosesItsQueue) {
  auto fake = std::make_unique<FakeOverlayPlatform>();
  fake->windows[kGame] = window_with(kFrame, kClient);
  fake->windows[kPanel] = window_with(std::nullopt, ScreenRect{0, 0, 300, 620});
  fake->stacking = {kGame, kPanel};
  fake->work = ScreenRect{0, 0, 1920, 1080};
  fake->real_pause = 1ms;
  auto queue = unbounded_queue<DockEvent>();
  // The fake has to be fully set up by now, because the thread owns it from here on.
  DockThread thread =
      spawn_dock_thread(kGame, kPanel, side_config(), std::move(queue.sender), std::move(fake));

  auto first = queue.receiver.receive_for(10s);
  ASSERT_TRUE(first.item) << "no event from the dock thread within 10 s";
  EXPECT_EQ(*first.item, layout(PanelStyle::Side, false));

  DockConfig edge = side_config();
  edge.style = PanelStyle::Edge;
  thread.shared->set_config(edge);  // the thread reads what the console writes
  auto second = queue.receiver.receive_for(10s);
  ASSERT_TRUE(second.item) << "the thread did not follow the new configuration";
  EXPECT_EQ(*second.item, layout(PanelStyle::Edge, true));

  thread.stop->store(true);
  // A thousand waits of 10 ms make up the ten seconds. Layouts still queued are read and ignored
  // until the queue closes.
  for (int i = 0; i < 1000; ++i) {
    auto r = queue.receiver.receive_for(10ms);
    if (r.closed) return;
  }
  FAIL() << "the dock thread's queue did not close within 10 s of the stop";
}

}  // namespace
}  // namespace vantorel::panel
