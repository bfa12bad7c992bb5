#include "detector/preview.h"

#include <gtest/gtest.h>

namespace vantorel::detector {
namespace {

BgraImage filled(std::uint32_t w, std::uint32_t h, std::uint8_t v = 10) {
  return BgraImage{std::vector<std::uint8_t>(std::size_t{w} * h * 4, v), w, h};
}

TEST(DrawPreview, ReducesTheLongerSideTo1280) {
  struct Case {
    std::uint32_t w, h, pw, ph;
  } cases[] = {
      {2560, 1440, 1280, 720},
      {5000, 2, 1280, 1},
      {1280, 720, 1280, 720},
      {1, 3000, 1, 1280},
      // Sizes where the span ends computed in 32-bit floats land past the source edge.
      {1920, 115, 1280, 77},
      {115, 1920, 77, 1280},
      {1921, 1283, 1280, 855},
      {2000, 1999, 1280, 1279},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const auto p = draw_preview(filled(c.w, c.h), {});
    EXPECT_EQ(p.width(), c.pw);
    EXPECT_EQ(p.height(), c.ph);
    ASSERT_EQ(p.pixels().size(), std::size_t{c.pw} * c.ph * 4);
    // A uniform picture stays uniform: every output pixel averaged only real source pixels.
    for (std::uint8_t v : p.pixels()) ASSERT_EQ(v, 10);
  }
}

TEST(DrawPreview, BoxMeanRoundsPerChannel) {
  // 2560 × 2 reduces to 1280 × 1: every output pixel is the mean of a 2 × 2 block.
  std::vector<std::uint8_t> pixels(std::size_t{2560} * 2 * 4, 0);
  const std::uint8_t block[4][4] = {
      {0, 10, 255, 1}, {1, 10, 255, 2}, {0, 11, 255, 2}, {0, 10, 254, 2}};
  const std::size_t at[4] = {0, 4, 2560 * 4, 2560 * 4 + 4};
  for (int i = 0; i < 4; ++i) std::copy_n(block[i], 4, pixels.begin() + at[i]);
  const auto p = draw_preview(BgraImage(std::move(pixels), 2560, 2), {});
  ASSERT_EQ(p.width(), 1280u);
  ASSERT_EQ(p.height(), 1u);
  // Means 0.25, 10.25, 254.75, 1.75 round to 0, 10, 255, 2.
  EXPECT_EQ(std::vector<std::uint8_t>(p.pixels().begin(), p.pixels().begin() + 4),
            (std::vector<std::uint8_t>{0, 10, 255, 2}));
}

TEST(DrawPreview, OutlinesCardsTwoPixelsInside) {
  const auto frame = filled(10, 10, 0);
  std::vector<Detection> ds = {
      {3, "6", 0.9f, {0.2f, 0.2f, 0.7f, 0.7f}},
      {23, "操作区", 0.9f, {0.0f, 0.0f, 1.0f, 1.0f}},  // not a card: no outline
      {0, "3", 0.9f, {0.85f, 0.85f, 1.0f, 1.0f}},      // touches the right and bottom edges
  };
  const auto p = draw_preview(frame, ds);
  auto lit = [&](int x, int y) { return p.pixels()[(std::size_t(y) * 10 + x) * 4 + 1] == 0xFF; };
  // Box one: columns/rows 2..7, ring two pixels wide.
  for (int i = 2; i <= 7; ++i) {
    EXPECT_TRUE(lit(i, 2) && lit(i, 3) && lit(i, 6) && lit(i, 7)) << i;
    EXPECT_TRUE(lit(2, i) && lit(3, i) && lit(6, i) && lit(7, i)) << i;
  }
  EXPECT_FALSE(lit(4, 4));
  EXPECT_FALSE(lit(1, 1));
  EXPECT_FALSE(lit(0, 0));
  // Box two: 8..9 on both axes (trunc(8.5) = 8, right clamped to 9): fully painted.
  EXPECT_TRUE(lit(8, 8) && lit(9, 9) && lit(8, 9) && lit(9, 8));
  const std::size_t px = (2 * 10 + 2) * 4;
  EXPECT_EQ(std::vector<std::uint8_t>(p.pixels().begin() + px, p.pixels().begin() + px + 4),
            (std::vector<std::uint8_t>{0x87, 0xFF, 0x62, 0xFF}));
}

}  // namespace
}  // namespace vantorel::detector
