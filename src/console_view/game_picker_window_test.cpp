// The game picker and the hand-count menu in the real console window: the picker at the top of
// the main page's inspector, the menu as the root's layer over the whole window. Pictures of the
// custom deck states go into the build folder (console_custom_*.png) for a person to look at.

#include <gtest/gtest.h>

#include <string>

#include "console_view/testing/console_view_harness.h"
#include "console_view/testing/tree.h"

namespace vantorel::console_view {
namespace {

using testing::ViewHarness;

void start_custom(ViewHarness& v) {
  v.h.world.prefs->stored.selection = protocol::Selection::for_game("自定义").with_people(4);
  v.start();
  v.log_in();
}

void settle(ViewHarness& v) { v.h.t.advance(std::chrono::milliseconds(1000)); }

void picture(ViewHarness& v, const std::string& name) {
  const QImage image = v.h.t.screenshot(v.w());
  ASSERT_EQ(image.width(), 760);
  ASSERT_EQ(image.height(), 620);
  const std::string path = std::string(VANTOREL_BINARY_DIR) + "/console_custom_" + name + ".png";
  EXPECT_TRUE(image.save(path.c_str())) << path;
}

TEST(GamePickerInWindow, TheCountMenuStandsByItsChipOverTheWholeWindow) {
  struct Case {
    std::string chip;
    bool above;
  };
  for (const Case& k : std::vector<Case>{{"rank12", false}, {"hand", true}, {"bottom", true}}) {
    ViewHarness v;
    start_custom(v);
    ASSERT_TRUE(v.h.t.click(v.w(), k.chip)) << k.chip;
    settle(v);
    ASSERT_TRUE(v.c().count_menu) << k.chip;
    const ui::Bounds backdrop = v.bounds("count-backdrop");
    EXPECT_EQ(backdrop.size, (ui::Size{760, 620})) << k.chip;
    const ui::Bounds menu = v.bounds("count-menu"), chip = v.bounds(k.chip);
    if (k.above)
      EXPECT_NEAR(chip.top() - menu.bottom(), 7, 0.5) << k.chip;
    else
      EXPECT_NEAR(menu.top() - chip.bottom(), 7, 0.5) << k.chip;
    EXPECT_GE(menu.left(), 8) << k.chip;
    EXPECT_LE(menu.right(), 752) << k.chip;
    EXPECT_GE(menu.top(), 8) << k.chip;
    picture(v, "menu_" + k.chip);
  }
}

TEST(GamePickerInWindow, ThePickerTakesTheTabStopsBeforeTheStartButton) {
  ViewHarness v;
  start_custom(v);
  picture(v, "idle");
  const ui::ElementNode* picker = v.find("game-picker");
  ASSERT_NE(picker, nullptr);
  for (int stop : testing::tab_stops(*picker)) EXPECT_LT(stop, 50);
  // Tab from the start: the link first, then the tiles.
  ASSERT_TRUE(v.h.t.key(v.w(), "tab"));
  EXPECT_TRUE(v.h.t.focused(v.w()).ends_with("all-games")) << v.h.t.focused(v.w());
  ASSERT_TRUE(v.h.t.key(v.w(), "tab"));
  EXPECT_TRUE(v.h.t.focused(v.w()).ends_with("game0")) << v.h.t.focused(v.w());
}

}  // namespace
}  // namespace vantorel::console_view
