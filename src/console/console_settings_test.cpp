// The settings window and its sliders, the title bar's chips and menus, Escape, the count menu's
// chips and backdrop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "console/console.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using fake::ConsoleHarness;

TEST(SettingsWindow, OpensOnceIsBroughtBackAndOpensAgainAfterItWasClosed) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.settings_preview = true;
    c.account_menu_open = true;
    c.count_menu = CountMenu{};
    c.open_settings(cx);
  });
  ASSERT_EQ(h.world.settings_windows->size(), 1u);
  EXPECT_EQ(h.c().settings_window, h.world.settings_windows->at(0));
  EXPECT_FALSE(h.c().settings_preview) << "a new window opens on the settings page";
  EXPECT_FALSE(h.c().account_menu_open);
  EXPECT_FALSE(h.c().count_menu);
  h.act([](Console& c, auto& cx) {
    c.show_preview_page(cx);
    c.open_settings(cx);
  });
  EXPECT_EQ(h.world.settings_windows->size(), 1u) << "the open window is brought forward";
  EXPECT_TRUE(h.c().settings_preview) << "and keeps its page";
  h.t.app().close_window(h.world.settings_windows->at(0));
  h.t.run_until_idle();
  EXPECT_TRUE(h.c().settings_window) << "a closed window's handle stays stored";
  h.act([](Console& c, auto& cx) { c.open_settings(cx); });
  ASSERT_EQ(h.world.settings_windows->size(), 2u);
  EXPECT_EQ(h.c().settings_window, h.world.settings_windows->at(1));
  EXPECT_FALSE(h.c().settings_preview);
}

TEST(SettingsWindow, AFailedOpeningChangesNothingAndTheChipsRespectTheOverlays) {
  ConsoleHarness h;
  h.world.settings_open_fails = true;
  h.start();
  h.act([](Console& c, auto& cx) { c.open_settings(cx); });
  EXPECT_FALSE(h.c().settings_window);
  ConsoleHarness g;
  g.start();
  g.act([](Console& c, auto& cx) {
    fake::show_update_dialog(c);
    c.open_settings(cx);
    c.toggle_account_menu(cx);
    c.on_login_click(cx);
  });
  EXPECT_TRUE(g.world.settings_windows->empty());
  EXPECT_FALSE(g.c().account_menu_open);
  EXPECT_TRUE(g.world.login->logins.empty());
}

TEST(AccountMenu, ChipBackdropAndSignOutItem) {
  ConsoleHarness h;
  h.start();
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.count_menu = CountMenu{};
    c.toggle_account_menu(cx);
  });
  EXPECT_TRUE(h.c().account_menu_open);
  EXPECT_FALSE(h.c().count_menu);
  h.act([](Console& c, auto& cx) { c.close_account_menu(cx); });
  EXPECT_FALSE(h.c().account_menu_open);
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid";
    c.toggle_account_menu(cx);
    c.on_sign_out_click(cx);
  });
  EXPECT_FALSE(h.c().account_menu_open);
  h.run_jobs();
  EXPECT_FALSE(h.c().session_id);
}

TEST(Escape, ClosesTheCountMenuAndTheAccountMenuOrPassesOn) {
  struct Case {
    const char* name;
    bool count_menu;
    bool account_menu;
    const char* key;
    bool stopped;
  };
  const Case cases[] = {
      {"both menus", true, true, "escape", true},
      {"account menu", false, true, "escape", true},
      {"neither", false, false, "escape", false},
      {"another key", true, true, "enter", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    h.start();
    bool stopped = false;
    h.act([&](Console& c, auto& cx) {
      if (k.count_menu) c.count_menu = CountMenu{CountTarget::hand(), 1, false};
      c.account_menu_open = k.account_menu;
      stopped = c.on_escape(k.key, cx);
    });
    EXPECT_EQ(stopped, k.stopped);
    if (k.stopped) {
      EXPECT_FALSE(h.c().account_menu_open);
      if (k.count_menu) {
        EXPECT_TRUE(h.c().count_menu->closing) << "it fades out";
      }
    } else {
      EXPECT_EQ(h.c().account_menu_open, k.account_menu);
    }
  }
}

TEST(CountMenu, ChipsAndTheBackdrop) {
  enum class Before { none, open_same, closing_same, open_other };
  enum class Click { chip, backdrop_on_chip, backdrop_elsewhere };
  struct Case {
    const char* name;
    Before before;
    Click click;
    bool in_round;
    // Expected:
    bool open;
    bool closing;
    bool new_stamp;
    CountTarget target;
  };
  const CountTarget hand = CountTarget::hand();
  const CountTarget rank5 = CountTarget::rank(5);
  const Case cases[] = {
      {"chip opens", Before::none, Click::chip, false, true, false, true, hand},
      {"same chip closes", Before::open_same, Click::chip, false, true, true, false, hand},
      {"closing chip reopens", Before::closing_same, Click::chip, false, true, false, true, hand},
      {"other chip moves it", Before::open_other, Click::chip, false, true, false, true, hand},
      {"backdrop over the same chip closes", Before::open_same, Click::backdrop_on_chip, false,
       true, true, false, hand},
      {"backdrop over another chip moves it", Before::open_other, Click::backdrop_on_chip, false,
       true, false, true, hand},
      {"backdrop elsewhere closes", Before::open_other, Click::backdrop_elsewhere, false, true,
       true, false, rank5},
      {"round: chip does nothing", Before::open_other, Click::chip, true, true, false, false,
       rank5},
      {"round: backdrop on a chip does nothing", Before::open_other, Click::backdrop_on_chip, true,
       true, false, false, rank5},
      {"round: backdrop elsewhere still closes", Before::open_other, Click::backdrop_elsewhere,
       true, true, true, false, rank5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    if (k.in_round)
      fake::start_round_on_window(h);
    else
      h.start();
    h.act([&](Console& c, auto& cx) {
      *c.count_anchor(hand) = ui::Bounds{{100, 200}, {40, 30}};
      *c.count_anchor(rank5) = ui::Bounds{{10, 20}, {30, 30}};
      c.count_menu_serial = 7;
      if (k.before == Before::open_same) c.count_menu = CountMenu{hand, 7, false};
      if (k.before == Before::closing_same) c.count_menu = CountMenu{hand, 7, true};
      if (k.before == Before::open_other) c.count_menu = CountMenu{rank5, 7, false};
      switch (k.click) {
        case Click::chip:
          c.toggle_count_menu(hand, cx);
          break;
        case Click::backdrop_on_chip:
          c.on_count_backdrop({140, 230}, cx);  // the chip's bottom-right corner counts
          break;
        case Click::backdrop_elsewhere:
          c.on_count_backdrop({400, 400}, cx);
          break;
      }
    });
    ASSERT_EQ(h.c().count_menu.has_value(), k.open);
    if (!k.open) continue;
    EXPECT_EQ(h.c().count_menu->closing, k.closing);
    EXPECT_EQ(h.c().count_menu->stamp, k.new_stamp ? 8u : 7u);
    EXPECT_EQ(h.c().count_menu->target, k.target);
  }
}

TEST(Sliders, APressJumpsAMoveClampsAndAnyReleaseEnds) {
  ConsoleHarness h;
  h.start();
  // The opacity slider: 0.6 .. 1.0 in steps of 0.05, as the settings page's setter stores it.
  const SliderSetter opacity = [](Console& c, float r) {
    c.prefs.opacity = 0.6f + std::round(r * 8.0f) * 0.05f;
  };
  h.act([&](Console& c, auto& cx) {
    *c.slider_track("opacity") = ui::Bounds{{100, 50}, {200, 8}};
    c.begin_slider_drag("opacity", opacity, {200, 999}, cx);
  });
  EXPECT_NEAR(h.c().prefs.opacity, 0.8f, 1e-5);
  EXPECT_EQ(h.world.prefs->saves.size(), 1u);
  h.act([](Console& c, auto& cx) {
    c.continue_slider_drag({201, 0}, cx);  // the same step: nothing to save
  });
  EXPECT_EQ(h.world.prefs->saves.size(), 1u);
  h.act([](Console& c, auto& cx) { c.continue_slider_drag({-500, 0}, cx); });
  EXPECT_NEAR(h.c().prefs.opacity, 0.6f, 1e-5);
  h.act([](Console& c, auto& cx) { c.continue_slider_drag({5000, 0}, cx); });
  EXPECT_NEAR(h.c().prefs.opacity, 1.0f, 1e-5);
  EXPECT_EQ(h.world.prefs->saves.size(), 3u);
  h.act([](Console& c, auto& cx) {
    c.end_slider_drag(cx);
    c.continue_slider_drag({100, 0}, cx);
  });
  EXPECT_NEAR(h.c().prefs.opacity, 1.0f, 1e-5) << "moves after the release change nothing";
  h.act([&](Console& c, auto& cx) {
    *c.slider_track("opacity") = ui::Bounds{{100, 50}, {0, 8}};
    c.begin_slider_drag("opacity", opacity, {100, 0}, cx);
    c.begin_slider_drag("unknown", opacity, {100, 0}, cx);
  });
  EXPECT_NEAR(h.c().prefs.opacity, 1.0f, 1e-5) << "no track, or one without width, is ignored";
}

TEST(OtherHandlers, PickerCancelKeepsTheSelectionAndPreviewLinkShowsThePreview) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.picker_open = true;
    c.picker_selection = fake::candidate(0x1, "甲");
    c.cancel_window_picker(cx);
    c.show_preview_page(cx);
  });
  EXPECT_FALSE(h.c().picker_open);
  EXPECT_TRUE(h.c().picker_selection);
  EXPECT_TRUE(h.c().settings_preview);
}

}  // namespace
}  // namespace vantorel::console
