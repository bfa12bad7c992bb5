// The settings page as drawn and as it edits the controller's prefs: the golden dump of the whole
// page, the switches (only the switch itself takes the click), the two choice rows, the tab order,
// every change saved and pushed to an open panel, and a picture for a person to look at
// (settings_page.png in the build folder).
#include "settings/settings_page.h"

#include <gtest/gtest.h>

#include "settings/testing/settings_harness_test.h"

namespace vantorel::settings {
namespace {

using console::Console;
using testing::SettingsHarness;

TEST(SettingsPage, MatchesItsGoldenDump) {
  // The harness opens the window through the controller, so the dump covers the page as the real
  // root view builds it. The golden helper returns the difference as text, and an empty string
  // means the two match.
  SettingsHarness s;
  ui::Window& w = s.open();
  const std::string difference = testing::golden("settings_page.txt", s.dump(w));
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST(SettingsPageScreenshot, ForAPersonToLookAt) {
  SettingsHarness s;
  ui::Window& w = s.open();
  // At scale factor 2 the image has two pixels for each layout unit, which is why the layout
  // coordinates below are doubled before a pixel is read.
  w.set_scale_factor(2);
  s.settle();
  QImage image = s.h.t.screenshot(w);
  const std::string path = std::string(VANTOREL_BINARY_DIR) + "/settings_page.png";
  ASSERT_TRUE(image.save(path.c_str())) << path;
  // The first group's card is white inside its edge, on the window's grey.
  const ui::Bounds body = w.find("settings-scroll")->frame.bounds;
  // Both samples lie 20 units below the top of the scroll area: x = 4 is still on the window's
  // background and x = 30 is inside the card. The mask drops the alpha byte that QColor::rgb()
  // puts in the top eight bits, leaving a plain RRGGBB value to compare.
  EXPECT_EQ(image.pixelColor(4 * 2, static_cast<int>(body.top() + 20) * 2).rgb() & 0xFFFFFF,
            0xF7F7F5u);
  EXPECT_EQ(image.pixelColor(30 * 2, static_cast<int>(body.top() + 20) * 2).rgb() & 0xFFFFFF,
            0xFFFFFFu);
}

TEST(SettingsPage, OnlyTheSwitchItselfFlipsItsSettingAndEveryFlipIsSaved) {
  struct Case {
    const char* click;
    bool prefs::Prefs::*field;
    bool flips;
  };
  const Case cases[] = {
      {"fade", &prefs::Prefs::fade_on_hover, true},
      {"rack-only", &prefs::Prefs::corner_rack_only, true},
      {"hide-finished", &prefs::Prefs::hide_finished, true},
  };
  for (const Case& c : cases) {
    // A fresh harness for each case keeps one switch's flip from becoming the starting state of
    // the next.
    SettingsHarness s;
    ui::Window& w = s.open();
    // The expectations are relative to the value found here, so the test holds whichever default a
    // field has. The save count is taken after opening for the same reason: only saves caused by
    // the clicks below are measured.
    const bool before = s.c().prefs.*c.field;
    const std::size_t saves = s.prefs().saves.size();
    // Beside the switch, on its row's title: nothing.
    const ui::Bounds sw = w.find(c.click)->frame.bounds;
    // The point is derived from the switch's own frame: 200 px to its left at the same middle
    // height, so it stays on the same row and misses only the control.
    const ui::Point beside{sw.left() - 200, sw.top() + sw.size.height / 2};
    w.dispatch_mouse_move(beside);
    w.dispatch_mouse_down(beside, ui::MouseButton::left);
    w.dispatch_mouse_up(beside, ui::MouseButton::left);
    s.h.t.run_until_idle();
    EXPECT_EQ(s.c().prefs.*c.field, before) << c.click << ": beside";
    EXPECT_EQ(s.prefs().saves.size(), saves) << c.click << ": beside";

    ASSERT_TRUE(s.h.t.click(w, c.click)) << c.click;
    EXPECT_EQ(s.c().prefs.*c.field, !before) << c.click;
    EXPECT_EQ(s.prefs().stored.*c.field, !before) << c.click << ": saved";
    // One click must cause exactly one save. The second click then proves that the switch toggles
    // rather than only sets.
    EXPECT_EQ(s.prefs().saves.size(), saves + 1) << c.click;
    ASSERT_TRUE(s.h.t.click(w, c.click)) << c.click;
    EXPECT_EQ(s.prefs().stored.*c.field, before) << c.click << ": back";
  }
}

TEST(SettingsPage, EachChoiceRowSetsOnlyItsOwnField) {
  struct Case {
    const char* click;
    bool side;
    bool edge;
  };
  // Each case starts from fresh prefs in which both fields are false, so a click on an option
  // ending in 1 must turn on one field and leave the other alone. The last case picks the option
  // already in force, and both fields must stay false.
  const Case cases[] = {
      {"edge-room1", false, true},
      {"side-room1", true, false},
      {"side-room0", false, false},
  };
  for (const Case& c : cases) {
    SettingsHarness s;
    ui::Window& w = s.open();
    ASSERT_TRUE(s.h.t.click(w, c.click)) << c.click;
    EXPECT_EQ(s.c().prefs.collapse_when_no_room, c.side) << c.click;
    EXPECT_EQ(s.c().prefs.edge_collapse_when_no_room, c.edge) << c.click;
    EXPECT_EQ(s.prefs().stored.collapse_when_no_room, c.side) << c.click << ": saved";
    EXPECT_EQ(s.prefs().stored.edge_collapse_when_no_room, c.edge) << c.click << ": saved";
  }
}

TEST(SettingsPage, TheFirstTabReachesThePreviewRowAndEnterOpensThePreview) {
  SettingsHarness s;
  ui::Window& w = s.open();
  ASSERT_TRUE(s.h.t.key(w, "tab"));
  // Only the end of the focused element's name is compared, so the check does not depend on what
  // encloses the row.
  EXPECT_TRUE(s.h.t.focused(w).ends_with("open-preview")) << s.h.t.focused(w);
  // Sliders, switches and choice options are no tab stops: the next Tab wraps to the same row.
  ASSERT_TRUE(s.h.t.key(w, "tab"));
  EXPECT_TRUE(s.h.t.focused(w).ends_with("open-preview")) << s.h.t.focused(w);
  ASSERT_TRUE(s.h.t.key(w, "enter"));
  EXPECT_TRUE(s.c().settings_preview);
  EXPECT_NE(w.find("preview-page"), nullptr);
}

TEST(SettingsPage, ChangesReachAnOpenPanelAtOnce) {
  SettingsHarness s;
  s.start(console::fake::start_options(true));
  ASSERT_FALSE(s.h.world.views->panels.empty()) << "the demonstration opens the panel";
  // The reference stays on this one panel for the whole test, while its models list is read again
  // after every action, because the newest pushed model is the one at the back.
  const auto& panel = *s.h.world.views->panels.back();
  ui::Window& w = s.open();

  ASSERT_TRUE(s.h.t.click(w, "hide-finished"));
  ASSERT_FALSE(panel.models.empty());
  EXPECT_TRUE(panel.models.back().hide_finished);

  const ui::Bounds track = w.find("opacity")->frame.bounds;
  // One pixel inside the left edge and 8 px down, the middle of the 16 px track. The ratio there
  // is practically 0, so the setter gives 0.4 × 0 + 0.6 = 0.60.
  const ui::Point left{track.left() + 1, track.top() + 8};
  w.dispatch_mouse_move(left);
  w.dispatch_mouse_down(left, ui::MouseButton::left);
  s.h.t.run_until_idle();
  // The tolerance of 0.006 is smaller than the slider's step of 0.01, so a neighbouring step such
  // as 0.61 would fail.
  EXPECT_NEAR(panel.models.back().opacity, 0.6f, 0.006f);
  // The button is still down, so this move continues the drag. The middle of the track is ratio
  // 0.5, and 0.4 × 0.5 + 0.6 = 0.8 must reach the panel before the release.
  w.dispatch_mouse_move({track.left() + track.size.width / 2, track.top() + 8});
  s.h.t.run_until_idle();
  EXPECT_FLOAT_EQ(panel.models.back().opacity, 0.8f);
  // The release happens far from the track. It must neither move the value to that point nor lose
  // it: 0.8 is what ends up stored.
  w.dispatch_mouse_up({0, 20}, ui::MouseButton::left);
  s.h.t.run_until_idle();
  EXPECT_FLOAT_EQ(s.prefs().stored.opacity, 0.8f);
}

TEST(SettingsPage, ScrolledSlidersStillMapThePointerOntoTheirTrack) {
  SettingsHarness s;
  ui::Window& w = s.open();
  ASSERT_TRUE(s.h.t.scroll(w, "settings-scroll", 200));
  s.settle();
  EXPECT_GT(w.scroll_offset("settings-scroll"), 0);
  // The bounds are read after the scroll has settled, so they are the track's position on screen
  // and a press there really hits it.
  const ui::Bounds track = w.find("corner-lanes")->frame.bounds;
  // The window is 680 px high; a track below this limit could be out of reach of the pointer and
  // the press would prove nothing.
  ASSERT_LT(track.top(), 640);
  const ui::Point at{track.left() + track.size.width / 2, track.top() + 8};
  w.dispatch_mouse_move(at);
  w.dispatch_mouse_down(at, ui::MouseButton::left);
  w.dispatch_mouse_up(at, ui::MouseButton::left);
  s.h.t.run_until_idle();
  // Half way along the track the setter computes 400 × 0.5 + 160 = 360, already a multiple of its
  // step of 20.
  EXPECT_FLOAT_EQ(s.c().prefs.corner_lanes, 360);
  // The release must also clear the controller's drag, or later pointer moves would keep changing
  // the value.
  EXPECT_FALSE(s.c().slider_drag);
}

TEST(SettingsPageScreenshot, ScrolledToTheEndForAPersonToLookAt) {
  SettingsHarness s;
  ui::Window& w = s.open();
  w.set_scale_factor(2);
  ASSERT_TRUE(s.h.t.scroll(w, "settings-scroll", 2000));
  s.settle();
  QImage image = s.h.t.screenshot(w);
  const std::string path = std::string(VANTOREL_BINARY_DIR) + "/settings_page_end.png";
  ASSERT_TRUE(image.save(path.c_str())) << path;
  // The footer is the last thing, inside the window.
  const ui::Bounds footer = w.find("settings-footer")->frame.bounds;
  // 680 is the window's height, so the footer must end inside it, and its top must lie within the
  // last 120 px.
  EXPECT_LE(footer.bottom(), 680);
  EXPECT_GT(footer.top(), 560);
}

}  // namespace
}  // namespace vantorel::settings
