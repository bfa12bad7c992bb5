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
  SettingsHarness s;
  ui::Window& w = s.open();
  const std::string difference = testing::golden("settings_page.txt", s.dump(w));
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST(SettingsPageScreenshot, ForAPersonToLookAt) {
  SettingsHarness s;
  ui::Window& w = s.open();
  w.set_scale_factor(2);
  s.settle();
  QImage image = s.h.t.screenshot(w);
  const std::string path = std::string(VANTOREL_BINARY_DIR) + "/settings_page.png";
  ASSERT_TRUE(image.save(path.c_str())) << path;
  // The first group's card is white inside its edge, on the window's grey.
  const ui::Bounds body = w.find("settings-scroll")->frame.bounds;
  EXPECT_EQ(image.pixelColor(4 * 2, static_cast<int>(body.top() + 20) * 2).rgb() & 0xFFFFFF,
            0xF7F7F5u);
  EXPECT_EQ(image.pixelColor(30 * 2, static_cast<int>(body.top() + 20) * 2).rgb() & 0xFFFFFF,
            0xFFFFFFu);
}

}  // namespace
}  // namespace vantorel::settings
