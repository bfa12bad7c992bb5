// The controller's start-up order, the console window's close, the quit and the release of the
// record, against fakes of every port.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "console/console.h"
#include "console/console_texts.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using namespace std::chrono_literals;
using fake::candidate;
using fake::ConsoleHarness;

// The tests drive a whole controller through ConsoleHarness: start it with options, act on it, let
// tasks and jobs run, then read the fakes of its ports. They cover what start-up launches and in
// which order, when a close request is refused, how a quit waits for a running round, and the
// order in which the destructor lets go of views and threads. Tests that need a round share
// start_running_round, which has to follow start. Work that is posted or queued shows its effect
// after run_until_idle, run_jobs, settle_until or advance, so the checks come after those.
bool is_image(const capture::CaptureSource& s) {
  return std::holds_alternative<capture::CaptureSource::Image>(s.value);
}

// Logs in, gets a recognised frame from a window capture and starts a round.
void start_running_round(ConsoleHarness& h) {
  h.run_jobs();  // the login restore ends
  h.act([](Console& c, auto& cx) {
    // A session id set by hand takes the place of going through the login view.
    c.session_id = "login-1";
    c.start_capture({capture::CaptureSource::Window{candidate(0x100, "微信小游戏 斗地主")}}, cx);
  });
  h.world.capture->last().frame(true, {1, 2, 3});
  // The frame reaches the controller through a task, so the round is not started until it has
  // arrived.
  ASSERT_TRUE(h.settle_until([&] { return h.c().frame.has_value(); }));
  h.act([](Console& c, auto& cx) { c.start_tracking(cx); });
  ASSERT_TRUE(h.c().round.has_value());
}

// One row of the start-up table. The fields up to target are put on the harness before the start;
// the last three are compared once the simulated time has passed, with credential_read meaning at
// least one load.
struct StartCase {
  const char* name;
  bool api_ok;
  bool demo;
  std::int64_t build;
  bool image;
  std::optional<std::string> target;
  // Expected:
  bool release_check;
  bool credential_read;
  bool demo_shown;
};

// The release check needs a client, a non-zero build and no demonstration; the login restore needs
// a client and no demonstration. With a target, start_up leaves the demonstration to the window
// search, so a title that is not found gives no panel.
TEST(ConsoleStartUp, WhatRunsFollowsTheClientTheModeAndTheCommandLine) {
  const StartCase cases[] = {
      {"plain", true, false, 18, false, {}, true, true, false},
      {"no client", false, false, 18, false, {}, false, false, false},
      {"demo", true, true, 18, false, {}, false, false, true},
      {"build 0", true, false, 0, false, {}, false, true, false},
      {"demo with target", true, true, 18, false, "斗地主", false, false, true},
      {"demo, target never found", true, true, 18, false, "没有这个窗口", false, false, false},
      {"image", true, false, 18, true, {}, true, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    // The constructor asks the account port for its client, so the failure has to be in place
    // before start.
    if (!k.api_ok) h.world.account->origin_error = "未配置账号服务";
    h.world.build_number = k.build;
    // One window is listed in each row: "斗地主" is part of its title, "没有这个窗口" is not.
    h.world.capture->listing = std::vector{candidate(0x100, "微信小游戏 斗地主")};
    StartOptions o;
    o.demo = k.demo;
    if (k.image) o.image = "/tmp/牌局.png";
    o.target = k.target;
    h.start(o);
    h.t.advance(16s);  // past the first release check and every search attempt
    h.run_jobs();
    EXPECT_EQ(!h.world.update->checks.empty(), k.release_check);
    EXPECT_EQ(h.world.account->load_calls > 0, k.credential_read);
    EXPECT_EQ(!h.world.views->panels.empty(), k.demo_shown);
    // Holds in each row: the flag is either not raised at all or lowered again when the restore
    // job ends.
    EXPECT_EQ(h.c().restoring_login, false);
    if (!k.api_ok) {
      EXPECT_EQ(h.c().error, "未配置账号服务");
      EXPECT_FALSE(h.c().api);
    }
    if (k.image) {
      // The label is the file name without its directory: "/tmp/牌局.png" gives "牌局.png".
      EXPECT_EQ(h.c().target_label, "牌局.png");
      ASSERT_EQ(h.world.capture->workers.size(), 1u);
      EXPECT_TRUE(is_image(h.world.capture->workers[0]->source));
    }
  }
}

// start_up starts the picture capture directly and the search as a task, so worker 0 reads the
// image and worker 1 the window. The later capture also decides the label.
TEST(ConsoleStartUp, ThePictureCaptureStartsBeforeTheWindowSearchAndTheDemoComesLast) {
  ConsoleHarness h;
  h.world.capture->listing = std::vector{candidate(0x100, "微信小游戏 斗地主")};
  StartOptions o;
  o.image = "/tmp/a.png";
  o.target = "斗地主";
  o.demo = true;
  h.start(o);
  ASSERT_EQ(h.world.capture->workers.size(), 2u);
  EXPECT_TRUE(is_image(h.world.capture->workers[0]->source));
  EXPECT_FALSE(is_image(h.world.capture->workers[1]->source));
  ASSERT_EQ(h.world.views->panels.size(), 1u);
  EXPECT_EQ(h.c().target_label, "微信小游戏 斗地主");
  EXPECT_TRUE(h.c().table_window.has_value());
}

// Key bindings belong to the application and are registered before the window opens; focus and
// tray are set up while the controller is being created.
TEST(ConsoleStartUp, TheStartClosureRegistersKeysOpensTheWindowAndStartsTheTray) {
  ConsoleHarness h;
  h.start();
  // The text field's keys and the focus keys, by the names their actions are registered with.
  for (const char* action : {"text_input::Backspace", "text_input::Submit",
                             "console_view::FocusNext", "console_view::FocusPrevious"}) {
    SCOPED_TRACE(action);
    EXPECT_TRUE(h.t.app().actions().contains(action));
  }
  ui::Window* w = h.console_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->options().title, "Vantorel");
  EXPECT_EQ(w->options().size, (ui::Size{760, 620}));
  EXPECT_FALSE(w->options().resizable);
  EXPECT_EQ(w->options().title_bar, ui::TitleBar::transparent);
  EXPECT_EQ(h.world.tray->start_calls(), 1u);
  EXPECT_TRUE(h.c().tray.is_set());
  ASSERT_TRUE(w->focused().has_value());
  EXPECT_EQ(*w->focused(), h.c().focus_handle) << "the console view holds the focus at start";
}

TEST(ConsoleStartUp, AWindowThatCannotOpenIsReportedAndTheApplicationQuits) {
  ConsoleHarness h;
  h.t.app().quit();  // no window opens any more
  h.start();
  // open_console_window returns an empty handle on this path, so there is no controller to reach.
  EXPECT_FALSE(h.alive());
  // Exactly one line also shows that binding the text field's keys reported nothing.
  ASSERT_EQ(h.world.diagnostics->lines.size(), 1u);
  EXPECT_EQ(h.world.diagnostics->lines[0], "无法打开记牌器窗口：the application is quitting");
  EXPECT_TRUE(h.t.app().quitting());
}

TEST(ConsoleStartUp, ATrayThatDidNotStartSendsNothingAndIsNeverTold) {
  ConsoleHarness h;
  // Replaced before start, when the controller receives its ports.
  h.world.tray = std::make_shared<fake::FakeTray>(/*tray_available=*/false);
  h.start();
  EXPECT_FALSE(h.c().tray.is_set());
  // push_panel syncs the tray even when no panel is open, so a tray that was set would have
  // received a status here.
  h.act([](Console& c, auto& cx) { c.push_panel(cx); });
  EXPECT_TRUE(h.world.tray->statuses().empty());
}

// The close handler returns false in both cases after minimising, so the window and the overlays
// stay. In the demonstration it is the open panel that counts, not the mode alone.
TEST(ConsoleClose, ARoundOrTheDemoPanelOnlyMinimisesTheWindow) {
  {
    SCOPED_TRACE("round");
    ConsoleHarness h;
    h.start();
    start_running_round(h);
    h.console_window()->activate();
    // request_close goes through the should-close handler, unlike close_window, which the release
    // test uses to get past it.
    h.console_window()->request_close();
    h.t.run_until_idle();
    ASSERT_NE(h.console_window(), nullptr);
    EXPECT_TRUE(h.console_window()->minimized());
    EXPECT_FALSE(h.t.app().quitting());
    EXPECT_TRUE(h.c().panel.has_value());
  }
  {
    SCOPED_TRACE("demo panel");
    ConsoleHarness h;
    h.start(fake::start_options(true));
    h.console_window()->request_close();
    h.t.run_until_idle();
    ASSERT_NE(h.console_window(), nullptr);
    EXPECT_TRUE(h.console_window()->minimized());
  }
}

// The close handler closes the overlays and the settings window before it allows the close. Once
// no window is left the application posts its own quit, which is why the loop has to run before
// the checks.
TEST(ConsoleClose, OtherwiseEveryWindowOfOursClosesAndTheApplicationQuits) {
  ConsoleHarness h;
  h.start(fake::start_options(true));
  // A demo strip without its panel: the panel was closed by ending the demonstration, the
  // strip was opened again by hand.
  h.act([](Console& c, auto& cx) {
    c.prefs.ai_enabled = true;
    c.open_ai_strip(cx);
    c.open_settings(cx);
  });
  // The controller is still in demonstration mode, but without a panel that no longer holds the
  // close back.
  h.act([](Console& c, auto& cx) { c.close_panel(cx); });
  ASSERT_EQ(h.world.settings_windows->size(), 1u);
  ASSERT_TRUE(h.c().ai_strip.has_value());
  h.console_window()->request_close();
  h.t.run_until_idle();
  EXPECT_TRUE(h.t.app().windows().empty());
  EXPECT_TRUE(h.t.app().quitting());
  EXPECT_FALSE(h.alive());
}

// on_app_quit releases the tray and returns no receiver, so the hook has nothing to wait for. The
// destructor releases the tray again, and that second release posts nothing.
TEST(ConsoleQuit, WithoutARoundTheHookIsDoneAtOnceAndTheTrayQuitsOnce) {
  ConsoleHarness h;
  h.start();
  h.t.app().quit();
  h.t.run_until_idle();
  EXPECT_TRUE(h.t.app().windows().empty());
  EXPECT_FALSE(h.alive());
  ASSERT_EQ(h.world.tray->posts().size(), 1u);
  EXPECT_EQ(h.world.tray->posts()[0].message, WM_TRAY_QUIT);
}

// on_app_quit sends the stop and hands the round's done receiver to the hook, which waits on it.
// The tray is released before the wait, so its message is already there while the windows are
// still open.
TEST(ConsoleQuit, DuringARoundTheHookSendsStopAndWaitsForTheSessionTask) {
  ConsoleHarness h;
  h.start();
  start_running_round(h);
  auto& session = h.world.session->last();
  h.t.app().quit();
  h.t.run_until_idle();
  EXPECT_TRUE(session.stop_requested());
  EXPECT_EQ(h.world.tray->posts().size(), 1u);
  EXPECT_FALSE(h.t.app().windows().empty()) << "the windows stay until the session has ended";
  // Ending the session completes the receiver the hook waits on, and the teardown goes on from
  // there.
  session.end(std::nullopt, texts::kRoundStopped);
  ASSERT_TRUE(h.settle_until([&] { return h.t.app().windows().empty(); }));
  EXPECT_FALSE(h.alive());
  EXPECT_EQ(h.world.tray->posts().size(), 1u) << "the release does not post a second time";
}

TEST(ConsoleQuit, ASessionThatNeverEndsDoesNotHoldTheQuitBeyondItsBound) {
  ConsoleHarness h;
  h.start();
  start_running_round(h);
  h.t.app().quit();
  h.t.run_until_idle();
  ASSERT_FALSE(h.t.app().windows().empty());
  // The session is left running on purpose: reaching the application's own time limit is enough to
  // continue the teardown.
  h.t.advance(h.t.app().quit_timeout);
  EXPECT_TRUE(h.t.app().windows().empty());
  EXPECT_FALSE(h.alive());
}

// Follows the destructor step by step: login view, capture stop, round, panel with its dock link,
// tray, strip with its follow link. Each callback checks which stop flags are already set at that
// moment, so moving a step in the destructor fails here.
TEST(ConsoleRelease, FieldsAreReleasedInTheirOrder) {
  ConsoleHarness h;
  h.start();
  start_running_round(h);
  h.act([](Console& c, auto& cx) {
    c.prefs.ai_enabled = true;
    // The round started without a strip, so it is opened by hand to get a follow thread whose stop
    // flag can be watched.
    c.open_ai_strip(cx);
    c.on_login_click(cx);
  });
  ASSERT_EQ(h.world.threads->docks.size(), 1u);
  ASSERT_EQ(h.world.threads->follows.size(), 1u);
  ASSERT_EQ(h.world.login->logins.size(), 1u);
  // The stop flags are shared, so these copies can still be read after the controller is gone.
  auto capture_stop = h.world.capture->last().stop;
  auto& session = h.world.session->last();
  auto dock_stop = h.world.threads->docks[0]->stop;
  auto follow_stop = h.world.threads->follows[0]->stop;
  std::string order;
  h.world.login->logins[0]->on_release = [&] {
    order += "login";
    EXPECT_FALSE(capture_stop->load());
  };
  h.world.views->panels.back()->on_release = [&] {
    order += ",panel";
    EXPECT_TRUE(capture_stop->load());
    EXPECT_TRUE(session.stop_requested());
    EXPECT_FALSE(dock_stop->load()) << "the view goes before the dock link";
    EXPECT_TRUE(h.world.tray->posts().empty());
  };
  *h.world.on_tray_post = [&] {
    order += ",tray";
    EXPECT_TRUE(dock_stop->load());
    EXPECT_FALSE(follow_stop->load());
  };
  // Closing the window itself (not through its close handler) releases the controller.
  h.t.app().close_window(h.window);
  h.t.run_until_idle();
  EXPECT_FALSE(h.alive());
  EXPECT_EQ(order, "login,panel,tray");
  // The strip goes last: its flag was still clear at the tray's message and is set once the
  // destructor has finished.
  EXPECT_TRUE(follow_stop->load());
}

// Both focus handlers return early for a modal, the count menu or the account menu, before they
// move the focus or turn the rings on.
TEST(ConsoleFocus, TabDoesNothingWhileAnOverlayCoversTheWindow) {
  struct Case {
    const char* name;
    std::function<void(Console&)> cover;
  };
  const Case cases[] = {
      {"login",
       [](Console& c) {
         c.login = std::make_unique<fake::FakeLoginView>(std::make_shared<fake::LoginRecord>());
       }},
      {"rules dialog", [](Console& c) { c.rules_edit.emplace(); }},
      {"update dialog", [](Console& c) { fake::show_update_dialog(c); }},
      {"count menu", [](Console& c) { c.count_menu = CountMenu{}; }},
      {"account menu", [](Console& c) { c.account_menu_open = true; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new harness for each case, so one cover cannot hide that another fails to block.
    ConsoleHarness h;
    h.start();
    const std::string before = h.t.focused(*h.console_window());
    h.act([&](Console& c, auto& cx) {
      k.cover(c);
      c.on_focus_next(cx);
      c.on_focus_previous(cx);
    });
    EXPECT_EQ(h.t.focused(*h.console_window()), before);
    EXPECT_FALSE(*h.c().focus_visible);
  }
  // Uncovered, the focus walks the page's tab stops (wrapping) and the rings show.
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) { c.on_focus_next(cx); });
  EXPECT_EQ(h.t.focused(*h.console_window()), "console/start");
  EXPECT_TRUE(*h.c().focus_visible);
  // "console/start" is the first stop, so one step back from it wraps round to the last.
  h.act([](Console& c, auto& cx) { c.on_focus_previous(cx); });
  EXPECT_EQ(h.t.focused(*h.console_window()), "console/open-image");
}

TEST(ConsoleHandlers, UpdateEntryClosesTheMenusAndAllGamesIsRefusedDuringARound) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.account_menu_open = true;
    c.count_menu = CountMenu{};
    c.open_update_dialog(cx);
  });
  EXPECT_TRUE(h.c().update.dialog_open());
  EXPECT_FALSE(h.c().account_menu_open);
  EXPECT_FALSE(h.c().count_menu);
  h.act([](Console& c, auto& cx) {
    // The dialog goes first, because toggle_all_games also does nothing while a modal is open.
    c.update.close_dialog();
    c.toggle_all_games(cx);
  });
  EXPECT_TRUE(h.c().show_all_games);
  start_running_round(h);
  // The flag is already true, so a toggle that was let through would show up as false.
  h.act([](Console& c, auto& cx) { c.toggle_all_games(cx); });
  EXPECT_TRUE(h.c().show_all_games);
}

}  // namespace
}  // namespace vantorel::console
