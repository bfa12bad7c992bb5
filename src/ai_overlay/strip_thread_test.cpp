/*
 * Runs the ticker, the loop and the spawned thread against a fake window system that records the
 * calls made to it. Most tests build a Rig, change the shared contents or the fake windows, tick a
 * few times and compare the recorded calls. Call counts matter as much as positions: they show
 * that a strip that need not change is left alone. The last test uses a real thread and has to
 * wait for its effects.
 */
#include "ai_overlay/strip_thread.h"

#include <gtest/gtest.h>

#include "panel/testing/fake_overlay_platform.h"

namespace vantorel::ai_overlay {
namespace {

using namespace std::chrono_literals;
using panel::fake::FakeOverlayPlatform;
using panel::fake::FakeWindow;
using platform::ScreenRect;

constexpr platform::WindowId kGame = 1, kStrip = 2, kOther = 3;
// A 1000 × 800 client area at (100, 50).
constexpr ScreenRect kClient{100, 50, 1100, 850};

// In the 1000 × 800 client this is (300, 640)-(700, 720), which puts a 300 × 36 strip at (350,
// 596).
const detector::StripGeometry kActionArea{{{0.3f, 0.8f, 0.7f, 0.9f}}, {}};

StripContents shown_contents(bool compact = false) {
  StripContents c;
  c.geometry = kActionArea;
  c.size = compact ? panel::LogicalSize{140, 132} : panel::LogicalSize{300, 36};
  c.compact = compact;
  c.hidden = false;
  return c;
}

// A game, a strip and a ticker that has been started but not ticked. The ticker keeps a reference
// to the fake, which is declared before it and therefore destroyed after it.
struct Rig {
  FakeOverlayPlatform fake;
  std::shared_ptr<StripShared> shared;
  std::unique_ptr<StripTicker> ticker;

  explicit Rig(StripContents contents) : shared(std::make_shared<StripShared>(contents)) {
    FakeWindow game;
    game.client = kClient;
    fake.windows[kGame] = game;
    FakeWindow strip;
    strip.visible = false;  // opened without being shown
    fake.windows[kStrip] = strip;
    // The unrelated window lies between the game and the strip, so the first shown tick has
    // something to restack.
    fake.stacking = {kGame, kOther, kStrip};
    fake.windows[kOther] = FakeWindow{};
    ticker = std::make_unique<StripTicker>(fake, kGame, kStrip, shared);
    ticker->start();
  }
  void ticks(int n) {
    // A failed assertion here leaves this helper, not the test that called it.
    for (int i = 0; i < n; ++i) ASSERT_TRUE(ticker->tick());
  }
  // The strip needs a client rectangle by now, normally from an earlier placement.
  ScreenRect strip_rect() { return *fake.windows[kStrip].client; }
};

TEST(StripTicker, AlwaysClickThroughAndOwnedByTheGame) {
  Rig rig(shown_contents());
  // Both calls come from start(), which the Rig has already run; ticking must not repeat them.
  EXPECT_EQ(rig.fake.calls.click_through, std::vector<bool>{true});
  EXPECT_EQ(rig.fake.calls.attached.size(), 1u);
  rig.ticks(3);
  EXPECT_EQ(rig.fake.calls.click_through, std::vector<bool>{true});
}

TEST(StripTicker, PlacesOverTheActionAreaAndMovesOnlyOnChange) {
  Rig rig(shown_contents());
  rig.ticks(4);
  EXPECT_EQ(rig.fake.calls.shows, 1u);
  // Shown where it belongs, not first shown and then moved.
  EXPECT_EQ(rig.fake.calls.placed_at_show, std::vector<std::size_t>{1});
  EXPECT_EQ(rig.fake.calls.placed,
            (std::vector<ScreenRect>{ScreenRect::from_size(100 + 350, 50 + 596, 300, 36)}));
  // Moved just above the game, once, past the unrelated window.
  EXPECT_EQ(rig.fake.calls.restacks, std::vector<std::optional<platform::WindowId>>{kOther});

  // A card appears over the spot: the strip steps up.
  rig.shared->set_geometry({{{0.3f, 0.8f, 0.7f, 0.9f}}, {{0.4f, 0.7f, 0.6f, 0.7625f}}});
  // The card covers (400, 560)-(600, 610), so the strip's bottom goes to 552 and its top to 516.
  // The second tick finds the same rectangle and adds no placement.
  rig.ticks(2);
  EXPECT_EQ(rig.fake.calls.placed.size(), 2u);
  EXPECT_EQ(rig.strip_rect(), ScreenRect::from_size(450, 50 + 516, 300, 36));
}

// The empty geometry leaves the normal strip nothing to align with, so only the place remembered
// from before the compact phase can bring it back.
TEST(StripTicker, CompactAtTheRightEdgeKeepsTheNormalPlace) {
  Rig rig(shown_contents());
  rig.ticks(1);
  const ScreenRect normal = rig.strip_rect();
  rig.shared->set_layout(true, {140, 132}, {tracking::AiAdviceState::Computing{}});
  rig.ticks(1);
  EXPECT_EQ(rig.strip_rect(), ScreenRect::from_size(100 + 860, 50 + 334, 140, 132));
  // Back to the normal strip, now without any action area: it returns to where it was.
  rig.shared->set_geometry({});
  rig.shared->set_layout(false, {300, 36}, {tracking::AiAdviceState::Computing{}});
  rig.ticks(1);
  EXPECT_EQ(rig.strip_rect(), normal);
}

TEST(StripTicker, HiddenWhileIdleOrWhileTheGameIsNotShown) {
  Rig rig(shown_contents());
  rig.ticks(1);
  // The counts are running totals over one Rig, starting from the single show of the first tick.
  struct Step {
    const char* name;
    std::function<void(Rig&)> change;
    std::size_t hides, shows;
  } steps[] = {
      {"idle advice",
       [](Rig& r) {
         r.shared->set_layout(false, {300, 36}, {tracking::AiAdviceState::Idle{}});
       },
       1, 1},
      {"advice again",
       [](Rig& r) {
         r.shared->set_layout(false, {300, 36}, {tracking::AiAdviceState::Computing{}});
       },
       1, 2},
      {"game minimised", [](Rig& r) { r.fake.windows[kGame].minimized = true; }, 2, 2},
      {"game restored", [](Rig& r) { r.fake.windows[kGame].minimized = false; }, 2, 3},
      {"client area unreadable", [](Rig& r) { r.fake.windows[kGame].client.reset(); }, 3, 3},
      {"client area back", [](Rig& r) { r.fake.windows[kGame].client = kClient; }, 3, 4},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.change(rig);
    // Three ticks for each step, so that a hide or show repeated in every tick would be noticed.
    rig.ticks(3);
    EXPECT_EQ(rig.fake.calls.hides, s.hides);
    EXPECT_EQ(rig.fake.calls.shows, s.shows);
  }
  // Size and geometry are the same throughout, so each return shows the strip where it already
  // stands.
  EXPECT_EQ(rig.fake.calls.placed.size(), 1u);
}

TEST(StripTicker, StartsHiddenUntilThereIsAdvice) {
  StripContents idle = shown_contents();
  idle.hidden = true;
  Rig rig(idle);
  rig.ticks(3);
  EXPECT_EQ(rig.fake.calls.shows, 0u);
  EXPECT_EQ(rig.fake.calls.hides, 0u);  // never shown, nothing to hide
  EXPECT_TRUE(rig.fake.calls.placed.empty());
}

// The windows are checked before the hidden state, so a tick with nothing to show still notices
// the loss. Each pass needs a new Rig because the last one has lost a window.
TEST(StripTicker, EndsWhenAWindowIsGoneEvenWhileHidden) {
  for (platform::WindowId gone : {kGame, kStrip}) {
    SCOPED_TRACE(gone);
    StripContents idle = shown_contents();
    idle.hidden = true;
    Rig rig(idle);
    rig.ticks(2);
    rig.fake.windows[gone].exists = false;
    EXPECT_FALSE(rig.ticker->tick());
  }
}

TEST(StripTicker, ScaledStripAndMargin) {
  Rig rig(shown_contents());
  // Set after start(), which works because the scale is read in each tick.
  rig.fake.scale = 1.5;
  rig.ticks(1);
  // 450 × 54; anchor (300, 640)-(700, 720); margin 12: x = 500 − 225, y = 640 − 12 − 54.
  EXPECT_EQ(rig.strip_rect(), ScreenRect::from_size(100 + 275, 50 + 574, 450, 54));
}

TEST(StripLoop, StopEndsIt) {
  Rig rig(shown_contents());
  std::atomic<bool> stop = false;
  int sleeps = 0;
  // Raises the flag during the third pause. The loop reads it right after the pause, so two ticks
  // run, and the second has nothing to move.
  rig.fake.on_sleep = [&](FakeOverlayPlatform&) {
    if (++sleeps == 3) stop = true;
  };
  run_strip_loop(*rig.ticker, rig.fake, stop);
  EXPECT_EQ(sleeps, 3);
  EXPECT_EQ(rig.fake.calls.placed.size(), 1u);
}

TEST(SpawnStripThread, FollowsTheSharedLayoutUntilStopped) {
  auto owned = std::make_unique<FakeOverlayPlatform>();
  // The thread owns the fake from here on and destroys it when it ends, so this pointer may be
  // used only until the stop flag is set.
  FakeOverlayPlatform* fake = owned.get();
  FakeWindow game;
  game.client = kClient;
  owned->windows[kGame] = game;
  // Unlike the Rig's strip, this one starts visible, so the first idle tick has to hide it. That
  // hide is the sign that the thread is running.
  owned->windows[kStrip] = FakeWindow{};
  owned->stacking = {kGame, kStrip};
  owned->real_pause = 1ms;
  StripContents idle = shown_contents();
  idle.hidden = true;
  StripThread thread = spawn_strip_thread(kGame, kStrip, idle, std::move(owned));

  // Tries for up to 1000 × 10 ms. The fake is read through with(), because the thread is using it
  // at the same time.
  const auto wait_for = [&](auto done) {
    for (int i = 0; i < 1000; ++i) {
      if (fake->with(done)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  ASSERT_TRUE(wait_for([](FakeOverlayPlatform& f) { return f.calls.hides == 1; }))
      << "the idle strip was not hidden within 10 s";
  thread.shared->set_layout(false, {300, 36}, {tracking::AiAdviceState::Computing{}});
  ASSERT_TRUE(wait_for([](FakeOverlayPlatform& f) { return !f.calls.placed.empty(); }))
      << "the strip was not placed within 10 s of advice";
  // Nothing may touch the fake after this.
  thread.stop->store(true);
}

}  // namespace
}  // namespace vantorel::ai_overlay
