// Choosing the table window: the picker's automatic choice, the window list and its caches, and
// the pick on the screen.

#include <gtest/gtest.h>

#include <chrono>

#include "console/console.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using namespace std::chrono_literals;
using fake::candidate;
using fake::ConsoleHarness;

// Each case gets a fresh harness. The list also holds one window that is no game, so "one game
// window" means two entries, which shows that the choice counts games and not windows.
TEST(WindowPicker, ASoleGameWindowIsChosenWhenNoWindowIsCapturedYet) {
  struct Case {
    const char* name;
    int games;
    // What is captured before the picker opens. Only a window fills table_window and so stops the
    // automatic choice; a picture does not.
    enum { none, window, picture } before;
    bool captured;
  };
  const Case cases[] = {
      {"no game window", 0, Case::none, false},
      {"one game window", 1, Case::none, true},
      {"two game windows", 2, Case::none, false},
      {"one, a window already captured", 1, Case::window, false},
      {"one, a picture captured", 1, Case::picture, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    std::vector<capture::WindowCandidate> list{candidate(0x9, "记事本", false)};
    for (int i = 0; i < k.games; ++i) list.push_back(candidate(0x10 + i, "微信 斗地主"));
    h.world.capture->listing = list;
    h.start();
    h.act([&](Console& c, auto& cx) {
      if (k.before == Case::window)
        c.start_capture({capture::CaptureSource::Window{candidate(0x77, "旧")}}, cx);
      if (k.before == Case::picture) c.start_capture({capture::CaptureSource::Image{"/t.png"}}, cx);
    });
    // Counted after the earlier capture has started, so the comparison below sees only a worker
    // started by the picker.
    const auto workers = h.world.capture->workers.size();
    h.act([](Console& c, auto& cx) { c.open_window_picker(cx); });
    EXPECT_EQ(h.world.capture->workers.size(), workers + (k.captured ? 1 : 0));
    EXPECT_EQ(h.c().picker_open, !k.captured);
    if (k.captured) {
      // The first game gets id 0x10 + 0, so this is the sole game and not the other window, 0x9.
      EXPECT_EQ(h.c().table_window->hwnd, 0x10u);
    }
    if (k.before == Case::window) {
      // Window 0x77 is not in the listing. The selection is copied from table_window and does not
      // depend on the list.
      EXPECT_EQ(h.c().picker_selection->hwnd, 0x77u);
    }
    EXPECT_FALSE(h.c().show_other_windows);
  }
}

// Three refreshes follow: a good one, a failed one that works from the kept list, and a good one
// with everything cached. Jobs wait until run_jobs, which lets the first two overlap.
TEST(WindowList, AFailedRefreshKeepsTheListAndStillFetchesWhatIsMissing) {
  ConsoleHarness h;
  h.world.capture->listing =
      std::vector{candidate(0x1, "微信 甲"), candidate(0x2, "记事本", false)};
  h.start();
  h.act([](Console& c, auto& cx) { c.refresh_windows(cx); });
  EXPECT_EQ(h.world.capture->grab_calls.size(), 0u) << "grabs run as jobs";
  // From here the listing fails, so what the second refresh fetches can only come from the list
  // the first one stored.
  h.world.capture->listing = fail("显示服务不可用");
  h.act([](Console& c, auto& cx) { c.refresh_windows(cx); });
  EXPECT_EQ(h.c().error, "读取窗口失败，显示服务不可用");
  EXPECT_EQ(h.c().windows.size(), 2u);
  h.run_jobs();
  // Two refreshes before any result: each asked for the uncached game window.
  EXPECT_EQ(h.world.capture->grab_calls, (std::vector<platform::WindowId>{0x1, 0x1}));
  EXPECT_EQ(h.c().thumbnail_cache.size(), 1u);
  // Both windows have an icon although only the game has a thumbnail: icons are fetched for the
  // whole list.
  EXPECT_EQ(h.c().icon_cache.size(), 2u);
  // Cached now: nothing more is fetched, and a good listing clears every error line.
  h.world.capture->listing =
      std::vector{candidate(0x1, "微信 甲"), candidate(0x2, "记事本", false)};
  h.act([](Console& c, auto& cx) {
    // Stands for an error set by another part of the console. A good listing resets it too, not
    // just its own message.
    c.error = "窗口采集已中断：旧的";
    c.refresh_windows(cx);
  });
  h.run_jobs();
  EXPECT_FALSE(h.c().error);
  EXPECT_EQ(h.world.capture->grab_calls.size(), 2u);
  // Two windows asked for in each of the first two refreshes make four. The third adds nothing, as
  // both icons are cached by then.
  EXPECT_EQ(h.world.capture->icon_calls.size(), 4u);
}

// Both caches are keyed by the window id together with a second number, here 100 and then 200.
// With the id alone, 0x1 would count as cached and the new window would get the old picture.
TEST(WindowList, AWindowIdGivenToANewWindowNeverShowsTheOldPicture) {
  ConsoleHarness h;
  h.world.capture->listing = std::vector{candidate(0x1, "微信 甲", true, 100)};
  h.start();
  h.act([](Console& c, auto& cx) { c.refresh_windows(cx); });
  h.run_jobs();
  // A copy, so the old image can still be compared after the cache has changed.
  const auto old_thumb = h.c().thumbnail_cache.at(WindowKey{0x1, 100});
  // The window closed; the X server gave its id to a window of another program.
  h.world.capture->listing = std::vector{candidate(0x1, "微信 乙", true, 200)};
  h.act([](Console& c, auto& cx) { c.refresh_windows(cx); });
  h.run_jobs();
  EXPECT_EQ(h.world.capture->grab_calls.size(), 2u);
  const auto& fresh = h.c().thumbnail_cache.at(WindowKey{0x1, 200});
  EXPECT_NE(fresh->id, old_thumb->id);
  // The first byte matches the new window's number, 200, so the pixels come from the second grab.
  EXPECT_EQ((*fresh->pixels)[0], 200);
  EXPECT_TRUE(h.c().icon_cache.contains(WindowKey{0x1, 200}));
}

// Window 0x1 fails both its grab and its icon while 0x2 succeeds, which shows that one failure
// does not hold back the other window.
TEST(WindowList, FailedGrabsAndMissingIconsStayUncachedAndLateResultsStillFill) {
  ConsoleHarness h;
  h.world.capture->listing = std::vector{candidate(0x1, "微信 甲"), candidate(0x2, "微信 乙")};
  h.world.capture->failing_grabs[0x1] = true;
  h.world.capture->no_icon[0x1] = true;
  h.start();
  h.act([](Console& c, auto& cx) { c.open_window_picker(cx); });
  // The picker is closed before any job has run, so the results below arrive with it closed and
  // must still fill the caches.
  h.act([](Console& c, auto& cx) { c.cancel_window_picker(cx); });
  EXPECT_FALSE(h.c().picker_open);
  h.run_jobs();
  EXPECT_FALSE(h.c().thumbnail_cache.contains(WindowKey{0x1, 100}));
  EXPECT_TRUE(h.c().thumbnail_cache.contains(WindowKey{0x2, 100}));
  EXPECT_FALSE(h.c().icon_cache.contains(WindowKey{0x1, 100}));
  EXPECT_TRUE(h.c().icon_cache.contains(WindowKey{0x2, 100}));
  // A failed grab is silent: thumbnail_task returns without touching the error line.
  EXPECT_FALSE(h.c().error);
  // The next refresh tries the failed window again, and only that one.
  h.act([](Console& c, auto& cx) { c.refresh_windows(cx); });
  h.run_jobs();
  // The first refresh grabs 0x1 and 0x2; the second grabs only 0x1, because 0x2 is cached.
  EXPECT_EQ(h.world.capture->grab_calls, (std::vector<platform::WindowId>{0x1, 0x2, 0x1}));
}

// Runs the pick with both outcomes. The flag and the window must recover in each, but only a
// picked window starts a capture.
TEST(PickOnScreen, TheWaitEndsWithOrWithoutAWindowAndTheConsoleComesBack) {
  for (bool picked : {false, true}) {
    SCOPED_TRACE(picked ? "picked" : "nothing picked");
    ConsoleHarness h;
    if (picked) h.world.capture->picked = candidate(0x5, "微信 斗地主");
    h.start();
    h.act([](Console& c, auto& cx) { c.on_pick_screen_click(cx); });
    // Checked before run_jobs: the click itself sets the flag and minimizes the window, without
    // waiting for the job.
    EXPECT_TRUE(h.c().picking_on_screen);
    EXPECT_TRUE(h.console_window()->minimized());
    h.run_jobs();
    EXPECT_FALSE(h.c().picking_on_screen);
    EXPECT_FALSE(h.console_window()->minimized());
    // The 20 seconds of kPickLimit, seen here in milliseconds as the port receives them.
    EXPECT_EQ(h.world.capture->pick_limits, (std::vector<std::chrono::milliseconds>{20s}));
    EXPECT_EQ(h.world.capture->workers.size(), picked ? 1u : 0u);
  }
}

TEST(PickOnScreen, ASecondClickWhilePickingOrDuringARoundStartsNoWait) {
  ConsoleHarness h;
  h.start();
  // Both clicks fall into one update. The first sets picking_on_screen at once, so the second is
  // refused before any job has started.
  h.act([](Console& c, auto& cx) {
    c.on_pick_screen_click(cx);
    c.on_pick_screen_click(cx);
  });
  h.run_jobs();
  EXPECT_EQ(h.world.capture->pick_limits.size(), 1u);
  // The first pick is over by now and its flag is cleared, so the refusal below rests on the round
  // alone.
  fake::start_round_on_window(h);
  ASSERT_TRUE(h.c().round);
  h.act([](Console& c, auto& cx) { c.on_pick_screen_click(cx); });
  h.run_jobs();
  EXPECT_EQ(h.world.capture->pick_limits.size(), 1u);
}

TEST(TableClicks, ChangeTableAndTheTableCardRespectTheirGuards) {
  ConsoleHarness h;
  h.world.capture->listing = std::vector{candidate(0x1, "微信 甲"), candidate(0x2, "微信 乙")};
  h.start();
  // A state that must block the clicks, with a function that switches it on and off. Switching it
  // off leaves the harness ready for the next cover.
  struct Cover {
    const char* name;
    std::function<void(Console&, bool)> set;  // on/off
  };
  const Cover covers[] = {
      {"rules dialog",
       [](Console& c, bool on) {
         if (on)
           c.rules_edit.emplace();
         else
           c.rules_edit.reset();
       }},
      {"update dialog",
       [](Console& c, bool on) {
         if (on)
           fake::show_update_dialog(c);
         else
           c.update = update::UpdateFlow();
       }},
      {"picking", [](Console& c, bool on) { c.picking_on_screen = on; }},
  };
  for (const auto& k : covers) {
    SCOPED_TRACE(k.name);
    // The cover is on only for the clicks, within one update. A picker opened by one of them would
    // stay open and show in the check after it.
    h.act([&](Console& c, auto& cx) {
      k.set(c, true);
      c.on_table_chooser_click(cx);
      // on_change_table_click does not look at picking_on_screen, so it is left out of that case.
      if (std::string(k.name) != "picking") c.on_change_table_click(cx);
      k.set(c, false);
    });
    EXPECT_FALSE(h.c().picker_open);
  }
  h.act([](Console& c, auto& cx) { c.on_table_chooser_click(cx); });
  EXPECT_TRUE(h.c().picker_open) << "no capture yet: the card opens the picker";
  // Choosing the row starts a capture and closes the picker. No frame has been delivered yet, so
  // the next click meets WaitingFirstFrame.
  h.act([](Console& c, auto& cx) { c.on_window_row_click(candidate(0x1, "微信 甲"), 2, cx); });
  h.act([](Console& c, auto& cx) { c.on_table_chooser_click(cx); });
  EXPECT_FALSE(h.c().picker_open) << "the first frame is awaited";
  ASSERT_TRUE(fake::deliver_frame(h, true));
  h.act([](Console& c, auto& cx) { c.on_table_chooser_click(cx); });
  EXPECT_FALSE(h.c().picker_open) << "frames arrive";
  ASSERT_EQ(h.world.capture->last().window_closed(), SendStatus::sent);
  // Closed matches none of the states in which on_table_chooser_click returns early, although a
  // frame was delivered before.
  ASSERT_TRUE(h.settle_until([&] { return h.c().capture_status == CaptureStatus::Closed; }));
  h.act([](Console& c, auto& cx) { c.on_table_chooser_click(cx); });
  EXPECT_TRUE(h.c().picker_open) << "after the window closed";
  // The picker is closed first, so its being open afterwards is the work of on_change_table_click.
  h.act([](Console& c, auto& cx) {
    c.cancel_window_picker(cx);
    c.on_change_table_click(cx);
  });
  EXPECT_TRUE(h.c().picker_open);
}

TEST(TableClicks, TheOthersButtonRefreshesWhenThereAreNoneAndTogglesOtherwise) {
  ConsoleHarness h;
  h.world.capture->listing = std::vector{candidate(0x1, "微信 甲")};
  h.start();
  h.act([](Console& c, auto& cx) { c.refresh_windows(cx); });
  // Taken as a baseline, so the check below counts just the one listing made by the click.
  const int listed = h.world.capture->list_calls;
  h.act([](Console& c, auto& cx) { c.on_toggle_others_click(cx); });
  EXPECT_EQ(h.world.capture->list_calls, listed + 1);
  EXPECT_FALSE(h.c().show_other_windows);
  // With a window that is no game in the list, the same button stops refreshing and flips the flag
  // on each click.
  h.world.capture->listing =
      std::vector{candidate(0x1, "微信 甲"), candidate(0x2, "记事本", false)};
  h.act([](Console& c, auto& cx) { c.refresh_windows(cx); });
  h.act([](Console& c, auto& cx) { c.on_toggle_others_click(cx); });
  EXPECT_TRUE(h.c().show_other_windows);
  h.act([](Console& c, auto& cx) { c.on_toggle_others_click(cx); });
  EXPECT_FALSE(h.c().show_other_windows);
}

}  // namespace
}  // namespace vantorel::console
