// The tray: the status it is told and the commands of its menu, icon and hotkeys.

#include <gtest/gtest.h>

#include <chrono>

#include "console/console.h"
#include "console/console_texts.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using fake::candidate;
using fake::ConsoleHarness;

// Covers the tooltip's forms: the plain name when idle, the target's name in a round, and the game
// number once a snapshot has one. A tray that is not available is told nothing.
TEST(TrayStatus, TheTooltipAndActiveFlagFollowTheRoundAndTheDemonstration) {
  {
    SCOPED_TRACE("idle");
    ConsoleHarness h;
    h.start();
    h.act([](Console& c, auto& cx) { c.push_panel(cx); });
    ASSERT_FALSE(h.world.tray->statuses().empty());
    EXPECT_EQ(h.world.tray->statuses().back(), (TrayStatus{"Vantorel", false, false, 0}));
  }
  {
    SCOPED_TRACE("round");
    ConsoleHarness h;
    fake::start_round_on_window(h);
    // No snapshot has arrived yet, so the game count is taken as 0 and the tooltip leaves the
    // number out.
    EXPECT_EQ(h.world.tray->statuses().back().tooltip, "Vantorel · 记牌中 · 微信小游戏 斗地主");
    EXPECT_TRUE(h.world.tray->statuses().back().active);
    tracking::GameSnapshot s;
    s.game_count = 3;
    // The event reaches the controller through its queue and not by a direct call, so the test has
    // to wait until the snapshot is stored.
    h.world.session->last().send_event(tracking::SessionEvent::Snapshot{1, 1, s});
    ASSERT_TRUE(h.settle_until([&] { return h.c().snapshot.has_value(); }));
    EXPECT_EQ(h.world.tray->statuses().back().tooltip,
              "Vantorel · 记牌中 · 第 3 局 · 微信小游戏 斗地主");
  }
  {
    SCOPED_TRACE("tray not ours");
    ConsoleHarness h;
    // Replaced before the controller starts, so it never gets a usable tray and sync_tray returns
    // at its first check.
    h.world.tray = std::make_shared<fake::FakeTray>(/*tray_available=*/false);
    fake::start_round_on_window(h);
    EXPECT_TRUE(h.world.tray->statuses().empty());
  }
}

// The menu checks the saved docking style from the start, before anything else changes.
TEST(TrayStatus, TheTrayIsToldTheSavedStyleAtStart) {
  ConsoleHarness h;
  // Stored before the start, since the preferences must already be there when the first status is
  // built.
  h.world.prefs->stored.style = prefs::PanelStyle::Corner;
  h.start();
  ASSERT_FALSE(h.world.tray->statuses().empty());
  // Looks at the first status and not the last: a later correction would not do. The 2 is the
  // corner style as dock_mode.
  EXPECT_EQ(h.world.tray->statuses().front(), (TrayStatus{"Vantorel", false, false, 2}));
}

// Sends the commands through the tray's queue, one after another in a single round. Each step
// waits for a visible effect, because the command is handled by a task and not inside push.
TEST(TrayCommands, StylesShowConsoleResetEndAndRackOnly) {
  ConsoleHarness h;
  fake::start_round_on_window(h);
  // Kept to read the configuration shared with the dock thread, which must follow the controller's
  // preferences.
  auto dock = h.world.threads->docks.back();
  h.world.tray->push(TrayCommand::DockEdge);
  ASSERT_TRUE(h.settle_until([&] { return h.c().prefs.style == prefs::PanelStyle::Edge; }));
  EXPECT_EQ(h.world.prefs->saves.back().style, prefs::PanelStyle::Edge);
  EXPECT_EQ(dock->shared->config().style, prefs::PanelStyle::Edge);
  EXPECT_EQ(h.world.tray->statuses().back().dock_mode, 1);

  // Starting the round has minimized the console, so ShowConsole has something to undo.
  ASSERT_TRUE(h.console_window()->minimized());
  h.world.tray->push(TrayCommand::ShowConsole);
  ASSERT_TRUE(h.settle_until([&] { return !h.console_window()->minimized(); }));

  h.world.tray->push(TrayCommand::ResetRound);
  h.world.tray->push(TrayCommand::ResetRound);
  // Commands are handled in the order sent. Once this one shows its effect, both resets before it
  // have been handled too.
  h.world.tray->push(TrayCommand::ToggleRackOnly);
  ASSERT_TRUE(h.settle_until([&] { return h.c().prefs.corner_rack_only; }));
  // Two resets leave one waiting: a request is not stacked on one that the session has not taken
  // yet.
  EXPECT_EQ(h.world.session->last().resets_waiting(), 1u);
  EXPECT_TRUE(dock->shared->config().rack_only);
  EXPECT_TRUE(h.world.prefs->saves.back().corner_rack_only);

  h.act([](Console& c, auto& cx) { c.on_tray_command(5, cx); });  // never sent: nothing
  h.world.tray->push(TrayCommand::EndTracking);
  // Waits for the ending state and not for the round to be gone, as the session here has only been
  // asked to stop.
  ASSERT_TRUE(h.settle_until([&] { return h.c().ending; }));
  EXPECT_TRUE(h.world.session->last().stop_requested());
}

TEST(TrayCommands, StylesAndRackOnlyAreSavedWithoutAPanelToo) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    // The raw numbers are the corner style, 2, and the rack-only toggle, 9. They go straight to
    // on_tray_command, so no waiting is needed.
    c.on_tray_command(2, cx);
    c.on_tray_command(9, cx);
  });
  EXPECT_EQ(h.world.prefs->saves.back().style, prefs::PanelStyle::Corner);
  EXPECT_TRUE(h.world.prefs->saves.back().corner_rack_only);
  EXPECT_EQ(h.world.tray->statuses().back().dock_mode, 2) << "the tray's menu follows the style";
}

// The toggle has three paths: no panel, a panel moved by a dock thread, and a panel without one.
// In the last two the tray must report what is really on the screen.
TEST(TrayCommands, HidingThePanelWithAndWithoutADockThread) {
  {
    SCOPED_TRACE("no panel");
    ConsoleHarness h;
    h.start();
    fake::NotifyCounter notified(h.t.app(), h.weak);
    h.act([](Console& c, auto& cx) { c.on_tray_command(4, cx); });
    // Without a panel the command, 4, returns before the tray update and the notify.
    EXPECT_EQ(notified.count(), 0);
  }
  {
    SCOPED_TRACE("docked");
    ConsoleHarness h;
    fake::start_round_on_window(h);
    auto dock = h.world.threads->docks.back();
    auto panel = h.world.views->panels.back();
    h.act([](Console& c, auto& cx) { c.on_tray_command(4, cx); });
    EXPECT_TRUE(h.c().panel->hidden);
    // The controller only sets the flag in the shared configuration here; hiding the window is
    // left to the dock thread.
    EXPECT_TRUE(dock->shared->config().hidden);
    EXPECT_TRUE(h.world.tray->statuses().back().panel_hidden);
    EXPECT_TRUE(panel->shown.empty()) << "the dock thread hides the window";
    h.act([](Console& c, auto& cx) { c.on_tray_command(4, cx); });
    EXPECT_FALSE(dock->shared->config().hidden);
    EXPECT_FALSE(h.world.tray->statuses().back().panel_hidden);
  }
  {
    SCOPED_TRACE("picture, no dock");
    ConsoleHarness h;
    h.start(fake::start_options(true));
    auto panel = h.world.views->panels.back();
    // Two toggles in one update. Without a dock thread the controller shows and hides the window
    // itself, so the panel records false and then true.
    h.act([](Console& c, auto& cx) {
      c.on_tray_command(4, cx);
      c.on_tray_command(4, cx);
    });
    EXPECT_EQ(panel->shown, (std::vector<bool>{false, true}))
        << "what the tray reports hidden is hidden";
  }
}

// The quit has two stages: the panel goes at once, while the console's window stays until the
// session has reported its end.
TEST(TrayCommands, QuitDuringARoundClosesThePanelAtOnceAndQuitsAfterTheRound) {
  ConsoleHarness h;
  fake::start_round_on_window(h);
  auto& session = h.world.session->last();
  auto panel = h.world.views->panels.back();
  h.world.tray->push(TrayCommand::Quit);
  ASSERT_TRUE(h.settle_until([&] { return h.t.app().quitting(); }));
  EXPECT_TRUE(session.stop_requested());
  EXPECT_TRUE(panel->released);
  EXPECT_FALSE(h.c().panel);
  // The app is already quitting, yet its window is still open because the round has not ended.
  EXPECT_FALSE(h.t.app().windows().empty());
  // The test plays the session's part and reports the end, which lets the quit finish and the
  // controller go away.
  session.end(std::nullopt, texts::kRoundStopped);
  ASSERT_TRUE(h.settle_until([&] { return h.t.app().windows().empty(); }));
  EXPECT_FALSE(h.alive());
}

TEST(TrayCommands, ASignalQuitsAsTheMenuDoes) {
  ConsoleHarness h;
  h.start();
  // Called directly, with no round running, so nothing holds the quit back and the windows are
  // gone right after the update.
  h.act([](Console& c, auto& cx) { c.on_quit_signal(cx); });
  EXPECT_TRUE(h.t.app().quitting());
  EXPECT_TRUE(h.t.app().windows().empty());
}

TEST(TrayCommands, CommandsAfterTheControllerIsGoneAreDropped) {
  ConsoleHarness h;
  h.start();
  // Sent as the window closes. The closing may still handle the first while the controller is
  // alive (its quit turns the event loop); whatever is left once it is gone changes nothing.
  ASSERT_TRUE(h.world.tray->push(TrayCommand::DockCorner));
  ASSERT_TRUE(h.world.tray->push(TrayCommand::Quit));
  h.t.app().close_window(h.window);
  h.t.run_until_idle();
  ASSERT_FALSE(h.alive());
  // The baseline is taken once the controller is gone and is not assumed to be zero, since the
  // first command may still have been handled and saved.
  const std::size_t saves_when_gone = h.world.prefs->saves.size();
  // Give the commands time to arrive; nothing may come of them.
  h.t.run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(h.world.prefs->saves.size(), saves_when_gone);
  // The controller told the tray to quit: the tray's end of the queue is gone, nothing more comes.
  EXPECT_TRUE(h.world.tray->quit_posted());
  EXPECT_FALSE(h.world.tray->push(TrayCommand::DockSide));
}

}  // namespace
}  // namespace vantorel::console
