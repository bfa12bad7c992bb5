/*
 * Checks on which side panel_origin_beside_console puts a 300 by 620 panel, how it limits the
 * height of its top edge, and when it gives no origin.
 */
#include "console/panel_beside_console.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantorel::console {
namespace {

TEST(PanelBesideConsole, RightThenLeftThenNowhere) {
  const ui::Bounds screen{{0, 0}, {1920, 1080}};
  const ui::Size panel{300, 620};
  struct Case {
    const char* name;
    ui::Bounds console;
    ui::Bounds work_area;
    std::optional<ui::Point> origin;
  };
  // To the right, x is 580 + 760 + 8 = 1348, and the panel ends at 1648, inside 1920. From 1100 it
  // would end at 2168, so it goes left: 1100 - 8 - 300 = 792. The lowest top edge is 1080 - 620 =
  // 460.
  const Case cases[] = {
      {"centred console: to its right", {{580, 230}, {760, 620}}, screen, ui::Point{1348, 230}},
      {"no room on the right: to its left", {{1100, 230}, {760, 620}}, screen, ui::Point{792, 230}},
      {"right edge exactly reached", {{852, 0}, {760, 620}}, screen, ui::Point{1620, 0}},
      {"room on neither side", {{300, 100}, {1400, 620}}, screen, std::nullopt},
      {"console low on the screen: kept inside",
       {{580, 900}, {760, 620}},
       screen,
       ui::Point{1348, 460}},
      {"console above the work area's top",
       {{580, -50}, {760, 620}},
       {{0, 30}, {1920, 1050}},
       ui::Point{1348, 30}},
      {"work area lower than the panel", {{0, 0}, {760, 400}}, {{0, 0}, {1920, 500}}, std::nullopt},
      {"work area of a second screen",
       {{2500, 200}, {760, 620}},
       {{1920, 0}, {1920, 1080}},
       ui::Point{3268, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel_origin_beside_console(c.console, c.work_area, panel), c.origin) << c.name;
  }
}

}  // namespace
}  // namespace vantorel::console
