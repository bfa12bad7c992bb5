/*
 * Checks the overlay's geometry and scale arithmetic with tables of literal inputs and expected
 * results, so no X server is needed. Most tests loop over named cases and print the name on a
 * mismatch, which tells the rows apart. The last test instead walks one object through a series of
 * published values.
 */
#include <gtest/gtest.h>

#include "platform/linux/x11_overlay_geometry.h"
#include "platform/linux/x11_overlay_scale.h"

namespace vantorel::platform {
// gtest finds this by argument-dependent lookup, so it has to stand in the namespace of
// ScreenRect. Failures then show coordinates instead of raw bytes.
inline void PrintTo(const ScreenRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
}  // namespace vantorel::platform

namespace vantorel::platform::linux_x11 {
namespace {

TEST(OverlayExtents, AcceptsOnlyFourPlausibleSides) {
  struct Case {
    std::vector<std::uint32_t> items;
    std::optional<Extents> expected;
  } cases[] = {
      {{1, 2, 20, 3}, Extents{1, 2, 20, 3}},
      {{0, 0, 0, 0}, Extents{}},
      {{1, 2, 3}, std::nullopt},
      {{1, 2, 3, 4, 5}, std::nullopt},
      // A wrapped negative value or a hostile one.
      {{0xFFFFFFFF, 0, 0, 0}, std::nullopt},
      {{0, 0, 1u << 20, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extents_from(c.items), c.expected) << c.items.size();
}

// Declared extents grow the client: 100 - 1, 120 - 20, 500 + 1, 420 + 1. All-zero extents still
// count as declared and make the frame equal to the client, which lets the shadow cases start from
// it: 100 + 10, 120 + 8, 500 - 10, 420 - 12. Shadows of 200 and 200 would use up the full width of
// 400.
TEST(OverlayFrame, FromTheWindowManagersExtentsElseItsFrameLessClientShadows) {
  const ScreenRect client{100, 120, 500, 420};
  const ScreenRect frame_window{98, 98, 503, 423};  // wider, with invisible borders
  struct Case {
    const char* name;
    std::optional<Extents> wm;
    std::optional<Extents> shadow;
    ScreenRect expected;
  } cases[] = {
      {"declared extents win over the frame window",
       Extents{1, 1, 20, 1},
       std::nullopt,
       {99, 100, 501, 421}},
      {"no extents: the frame window", std::nullopt, std::nullopt, frame_window},
      {"client-side shadows taken off", Extents{}, Extents{10, 10, 8, 12}, {110, 128, 490, 408}},
      {"shadows that would leave nothing are ignored", Extents{}, Extents{200, 200, 0, 0}, client},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visible_frame(client, frame_window, c.wm, c.shadow), c.expected) << c.name;
  }
}

// The window from 1800 to 2400 has 120 columns on the first monitor and 480 on the second; the one
// from 1000 to 2000 has 920 and 80. The window off both is 1380 by 920 away from the first but
// only 100 by 976 from the second.
TEST(OverlayWorkArea, TheMonitorTheWindowIsMostOnLimitedByTheDesktopsWorkArea) {
  const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  struct Case {
    const char* name;
    ScreenRect window;
    std::vector<ScreenRect> monitors;
    std::optional<ScreenRect> desktop;
    std::optional<ScreenRect> expected;
  } cases[] = {
      {"mostly on the second", {1800, 100, 2400, 500}, two, std::nullopt, two[1]},
      {"mostly on the first", {1000, 100, 2000, 500}, two, std::nullopt, two[0]},
      {"off every monitor: the nearest", {3300, 2000, 3400, 2100}, two, std::nullopt, two[1]},
      {"a panel at the top of the desktop",
       {100, 100, 500, 500},
       two,
       ScreenRect{0, 40, 3200, 1080},
       ScreenRect{0, 40, 1920, 1080}},
      {"a work area elsewhere is ignored",
       {100, 100, 500, 500},
       two,
       ScreenRect{5000, 0, 6000, 100},
       two[0]},
      {"no monitors", {100, 100, 500, 500}, {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(work_area_for(c.window, c.monitors, c.desktop), c.expected) << c.name;
  }
}

// Densities are relative to 96 dpi: 144 gives 1.5, and with a factor of 1.5 the expected scale is
// 2.25. 120 dpi is 1.25, which rounds to 1. Where screen factors are listed, the first entry is
// expected to take the place of the density, so "2;1" with 1.5 gives 3.
TEST(OverlayToolkitScale, FollowsTheScreenDensityAndTheToolkitsSwitches) {
  struct Case {
    const char* name;
    ToolkitScaleSettings settings;
    double expected;
  };
  // Sets only these two settings; the cases that need others change the returned copy.
  const auto with = [](std::optional<std::string> resources,
                       std::optional<std::string> factor = std::nullopt) {
    ToolkitScaleSettings s;
    s.resources = std::move(resources);
    s.scale_factor = std::move(factor);
    return s;
  };
  ToolkitScaleSettings no_density = with("Xft.dpi:\t144\n", "1.5");
  no_density.enable_high_dpi = "0";
  ToolkitScaleSettings rounded = with("Xft.dpi:\t120\n");
  rounded.rounding_policy = "Round";
  ToolkitScaleSettings prefer_floor = with("Xft.dpi:\t144\n");
  prefer_floor.rounding_policy = "RoundPreferFloor";
  ToolkitScaleSettings screens = with("Xft.dpi:\t144\n", "1.5");
  screens.screen_scale_factors = "2;1";
  ToolkitScaleSettings named_screen = with(std::nullopt);
  named_screen.screen_scale_factors = "HDMI-1=1.25;DP-1=2";
  const Case cases[] = {
      {"nothing set", with(std::nullopt), 1.0},
      {"QT_SCALE_FACTOR alone", with(std::nullopt, "1.5"), 1.5},
      {"Xft.dpi alone", with("Xcursor.size:\t24\nXft.dpi:\t144\n"), 1.5},
      {"both multiply", with("Xft.dpi: 144", "1.5"), 2.25},
      {"density scaling switched off", no_density, 1.5},
      {"density rounded", rounded, 1.0},
      {"a half rounded down", prefer_floor, 1.0},
      {"screen factors replace the density", screens, 3.0},
      {"a named screen factor", named_screen, 1.25},
      {"a malformed factor is ignored", with("Xft.dpi:\t96\n", "1.5x"), 1.0},
      {"a negative factor is ignored", with(std::nullopt, "-2"), 1.0},
      {"a fractional dpi is ignored", with("Xft.dpi:\t144.5\n"), 1.0},
      {"a zero dpi is ignored", with("Xft.dpi:\t0\n"), 1.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(toolkit_scale(c.settings), c.expected) << c.name;
}

TEST(OverlayScale, PublishesOnlyUsableValues) {
  OverlayScale scale;
  EXPECT_EQ(scale.current(), 0.0);
  scale.publish(1.5);
  EXPECT_EQ(scale.current(), 1.5);
  // An unusable value has to reset the scale to 0 rather than keep the last good one. Only the
  // first of these has 1.5 to displace; the later ones start from 0.
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    scale.publish(bad);
    EXPECT_EQ(scale.current(), 0.0) << bad;
  }
}

}  // namespace
}  // namespace vantorel::platform::linux_x11
