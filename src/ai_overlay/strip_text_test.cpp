/*
 * Checks the wording of single recommendations and the widths estimated from them. The expected
 * widths are worked out by hand from 10 per ASCII character and 15 per other character, so they
 * change with the texts or the factors.
 */
#include "ai_overlay/strip_text.h"

#include <gtest/gtest.h>

namespace vantorel::ai_overlay {
namespace {

using tracking::AiAdviceItem;
using tracking::AiAdviceState;

AiAdviceItem bid(std::uint32_t points) { return {AiAdviceItem::Bid{points}}; }
AiAdviceItem play(std::vector<std::uint8_t> cards, std::uint32_t ppm) {
  return {AiAdviceItem::Play{std::move(cards), ppm}};
}

// The rates sit around the rounding step: 4,999 + 5,000 stays below 10,000 and gives 0%, while
// 5,000 + 5,000 reaches it and gives 1%.
TEST(StripItemText, BidsAndPlays) {
  struct Case {
    const char* name;
    AiAdviceItem item;
    StripItemText expected;
  } cases[] = {
      {"no bid", bid(0), {"推荐 不叫", ""}},
      {"bid of two", bid(2), {"推荐 2分", ""}},
      {"two tens", play({7, 7}, 555'000), {"1010", "56%"}},
      {"pass", play({}, 498'000), {"不出", "50%"}},
      {"certain", play({14, 13}, 1'000'000), {"大小", "100%"}},
      {"half a percent rounds up", play({0}, 5'000), {"3", "1%"}},
      {"just below half", play({0}, 4'999), {"3", "0%"}},
      {"an out-of-range rate does not wrap", play({0}, 4'294'967'295u), {"3", "429497%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strip_item_text(c.item), c.expected);
  }
}

TEST(AiStripWidth, FromTheTextsWithinItsBounds) {
  // The last two plays would add 15 + 24 + 16 + 8 = 63 each. Counting them would give 398 instead
  // of 272, still below the cap of 520, so the cap cannot hide the mistake.
  const AiAdviceState five{AiAdviceState::Items{
      {play({0, 0}, 560'000), bid(0), play({}, 1), play({14}, 2), play({13}, 3)}}};
  // The computing text has five non-ASCII characters: 75 × 0.9 + 28 + 24 = 119.5.
  struct Case {
    const char* name;
    AiAdviceState state;
    float expected;
  } cases[] = {
      {"idle", {AiAdviceState::Idle{}}, 96},
      {"computing", {AiAdviceState::Computing{}}, 119.5f},
      {"empty message", {AiAdviceState::Message{""}}, 96},
      {"short message", {AiAdviceState::Message{"暂无建议"}}, 60 * 0.9f + 28 + 24},
      {"long message", {AiAdviceState::Message{std::string(200, 'x')}}, 520},
      // "33" (20) + "56%" (30 × 0.8 + 8) + 16 = 68, + 8, + 24.
      {"one play of two threes", {AiAdviceState::Items{{play({0, 0}, 560'000)}}}, 100},
      // 68; "推荐 不叫" 10 + 60 + 16 = 86; "不出" at "0%" 30 + 24 + 16 = 70; + 3 × 8 + 24.
      {"only the first three count", five, 68 + 86 + 70 + 24 + 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(ai_strip_width(c.state), c.expected);
  }
}

TEST(StripWindowSize, CompactOrNormal) {
  const AiAdviceState computing{AiAdviceState::Computing{}};
  // The compact size is fixed, whatever the advice.
  EXPECT_EQ(strip_window_size(computing, true), (LogicalSize{140, 132}));
  EXPECT_EQ(strip_window_size(computing, false), (LogicalSize{119.5f, 36}));
}

}  // namespace
}  // namespace vantorel::ai_overlay
