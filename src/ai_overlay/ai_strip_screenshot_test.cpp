// Pictures of the AI strip in each state, over the table it floats on, written into the build
// folder for a person to look at.

#include <gtest/gtest.h>

#include <vector>

#include "ai_overlay/ai_strip_view.h"
#include "ai_overlay/strip_text.h"
#include "assets/rank_fonts.h"
#include "board/testing/screenshot.h"
#include "ui/testing/test_app.h"

namespace vantorel::ai_overlay {
namespace {

using tracking::AiAdviceItem;
using tracking::AiAdviceState;

constexpr float kShotScale = 2;

AiAdviceState plays() {
  return {AiAdviceState::Items{{{AiAdviceItem::Play{{7, 7}, 555000}},
                                {AiAdviceItem::Play{{}, 310000}},
                                {AiAdviceItem::Play{{0, 0, 0, 5}, 121000}},
                                {AiAdviceItem::Play{{14, 13}, 5000}}}}};
}
AiAdviceState bids() {
  return {AiAdviceState::Items{{{AiAdviceItem::Bid{3}}, {AiAdviceItem::Bid{0}}}}};
}

// One strip window per state, sized as the console sizes it, painted at twice the size.
QImage strip_picture(ui::testing::TestApp& t, const AiAdviceState& state, bool compact) {
  const auto size = strip_window_size(state, compact);
  ui::WindowOptions options;
  options.size = {size.width, size.height};
  options.background = ui::WindowBackground::transparent;
  auto handle = t.app().open_window(options, [&](ui::Window&, ui::App& app) {
    return app.new_entity_value(AiStrip(state, compact));
  });
  ui::Window& window = *t.app().window(*handle);
  window.set_scale_factor(kShotScale);
  return t.screenshot(window);
}

TEST(AiStripScreenshot, NormalStripInEachState) {
  ui::testing::TestApp t;
  assets::register_rank_fonts(t.app());
  const std::vector<AiAdviceState> states = {plays(),
                                             bids(),
                                             {AiAdviceState::Computing{}},
                                             {AiAdviceState::Message{"本局暂不支持 AI 建议"}}};
  std::vector<QImage> pictures;
  for (const auto& state : states) pictures.push_back(strip_picture(t, state, false));
  // The first play's label is bright on the dark box, its rate in gold.
  const QImage& first = pictures[0];
  bool bright = false;
  for (int x = 0; x < first.width(); ++x) {
    const QColor c = first.pixelColor(x, first.height() / 2);
    if (c.red() > 200 && c.green() > 200 && c.blue() > 180) bright = true;
  }
  EXPECT_TRUE(bright);
  EXPECT_TRUE(board::testing::save_picture(
      board::testing::on_backdrop(pictures, board::testing::kTableBackdrop, 24), "ai_strip.png"));
}

TEST(AiStripScreenshot, CompactPanelInEachState) {
  ui::testing::TestApp t;
  assets::register_rank_fonts(t.app());
  const std::vector<AiAdviceState> states = {plays(), bids(), {AiAdviceState::Computing{}}};
  std::vector<QImage> pictures;
  for (const auto& state : states) pictures.push_back(strip_picture(t, state, true));
  // The box fills the window's width and sits in the middle of its height.
  const QImage& first = pictures[0];
  EXPECT_GT(first.pixelColor(first.width() - 1, first.height() / 2).alpha(), 200);
  EXPECT_EQ(first.pixelColor(first.width() / 2, 0).alpha(), 0);
  EXPECT_TRUE(board::testing::save_picture(
      board::testing::on_backdrop(pictures, board::testing::kTableBackdrop, 24),
      "ai_strip_compact.png"));
}

}  // namespace
}  // namespace vantorel::ai_overlay
