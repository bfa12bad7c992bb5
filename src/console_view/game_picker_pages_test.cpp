// The game picker and the count menu in every state a user reaches: golden element-tree dumps, and
// pictures of them for a person to look at (game_picker_*.png in the build folder).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "console_view/testing/picker_states.h"

namespace vantorel::console_view {
namespace {

using testing::picker_states;
using testing::PickerFixture;

TEST(GamePickerPages, EveryStateMatchesItsGoldenDump) {
  std::string all;
  for (const testing::PickerState& s : picker_states()) {
    PickerFixture f;
    f.start(s.prefs);
    s.reach(f);
    f.settle();
    all += "== " + s.name + " ==\n" + f.dump();
  }
  const std::string difference = testing::golden("game_picker_states.txt", all);
  EXPECT_TRUE(difference.empty()) << difference;
}

TEST(GamePickerScreenshot, EveryStateForAPersonToLookAt) {
  for (const testing::PickerState& s : picker_states()) {
    PickerFixture f;
    f.start(s.prefs);
    s.reach(f);
    f.settle();
    QImage image = f.t.screenshot(f.window());
    ASSERT_EQ(image.width(), 760) << s.name;
    ASSERT_EQ(image.height(), 620) << s.name;
    const std::string path = std::string(VANTOREL_BINARY_DIR) + "/game_picker_" + s.name + ".png";
    EXPECT_TRUE(image.save(path.c_str())) << path << ": " << std::strerror(errno);
  }
}

}  // namespace
}  // namespace vantorel::console_view
