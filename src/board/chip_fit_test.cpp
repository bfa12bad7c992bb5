#include "board/chip_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::board {
namespace {

TEST(ChipWidth, CountsCharactersAndTheTenGlyph) {
  struct Case {
    const char* label;
    float expected;
  } cases[] = {
      {"10", 14 * 0.64f + 10},
      {"JJ", 14 * 1.2f + 10},
      {"大小", 14 * 1.5f + 10},  // two characters, not six bytes
      {"1010", 14 * 1.28f + 10},
      {"110", 14 * (0.6f + 0.64f) + 10},
      {"", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(chip_width(c.label, 14, 5), c.expected, 1e-4);
  }
  EXPECT_NEAR(chip_width("10", 14, 5), 18.96f, 1e-4);
}

LaneMetrics fit_metrics(float max_width) {
  LaneMetrics m;
  m.fit = true;
  m.plays_max_width = max_width;
  m.chip_font_size = 10;
  m.chip_padding_x = 0;
  m.chip_gap = 2;
  return m;
}

// With font 10, no padding and gap 2, a play of n ASCII characters (no "10") takes 6n + 2.
TEST(FitPlays, KeepsTheNewestPlaysThatFit) {
  const std::vector<std::string> five = {"33", "44", "55", "66", "77"};  // 14 each
  struct Case {
    const char* name;
    std::vector<std::string> plays;
    LaneMetrics metrics;
    PlaysFit expected;
  } cases[] = {
      {"wrap mode never clips", five, kSideLaneMetrics, {0, false}},
      {"no width limit never clips", five, fit_metrics(0), {0, false}},
      {"everything fits", five, fit_metrics(100), {0, false}},
      {"exactly the limit still fits", five, fit_metrics(68), {0, false}},
      // total 70 − 2 = 68 > 67: clipped; running sums 14, 28, 42, 56, 70 against 107: all taken.
      {"just over clips but keeps all within the overhang", five, fit_metrics(67), {0, true}},
      // limit 20 + 40 = 60: sums 14, 28, 42, 56, 70 → the fifth from the end exceeds; it is
      // still taken (the walk stops after it).
      {"stops after the play that crosses", five, fit_metrics(20), {0, true}},
      // limit 10 + 40 = 50: 14, 28, 42, 56 → four taken.
      {"drops the oldest", five, fit_metrics(10), {1, true}},
      {"one huge newest play", {"33", "3333333333333333333333"}, fit_metrics(30), {1, true}},
      {"no plays", {}, fit_metrics(30), {0, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fit_plays(c.plays, c.metrics), c.expected);
  }
}

TEST(FitPlays, SumEqualToLimitPlusOverhangTakesAnotherPlay) {
  // Widths 14 each; limit 16 + 40 = 56 = 4 × 14: reaching it exactly does not stop the walk.
  const std::vector<std::string> six = {"33", "44", "55", "66", "77", "88"};
  EXPECT_EQ(fit_plays(six, fit_metrics(16)), (PlaysFit{1, true}));
}

}  // namespace
}  // namespace vantorel::board
