#include "capture/thumbnail.h"

#include <gtest/gtest.h>

#include <random>

#include "detector/preview.h"

namespace vantorel::capture {
namespace {

TEST(ThumbnailSize, WidthIs320AndHeightFollowsTheShapeWithinBounds) {
  struct Case {
    std::uint32_t w, h;
    ImageSize expected;
  };
  const Case cases[] = {
      {1280, 720, {320, 180}},  {100, 50, {320, 160}},
      {16384, 1, {320, 1}},     {1, 16384, {320, kThumbnailMaxHeight}},
      {0, 0, {320, 1}},         {320, 1280, {320, 1280}},
      {320, 1281, {320, 1280}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thumbnail_size(c.w, c.h), c.expected) << c.w << "x" << c.h;
  }
}

TEST(Thumbnail, ExtremeShapeStaysSmall) {
  std::vector<std::uint8_t> column(16384 * 4, 0x80);
  const BgraImage thumb = make_thumbnail(column.data(), 1, 16384);
  EXPECT_EQ(thumb.width(), 320u);
  EXPECT_EQ(thumb.height(), kThumbnailMaxHeight);
  EXPECT_EQ(thumb.pixels().size(), 320u * kThumbnailMaxHeight * 4);
  EXPECT_EQ(thumb.pixels()[0], 0x80);
}

TEST(Resample, ShrinkAveragesBoxesAndGrowInterpolates) {
  // 4 × 1: black, black, white, white -> 2 × 1 box averages.
  const std::vector<std::uint8_t> row = {0,   0,   0,   255, 0,   0,   0,   255,
                                         255, 255, 255, 255, 255, 255, 255, 255};
  const auto shrunk = resample_bgra(row.data(), 4, 1, {2, 1});
  EXPECT_EQ(shrunk[0], 0);
  EXPECT_EQ(shrunk[4], 255);
  // 2 × 1 black, white -> 4 × 1: ends keep their colour, the middle lies between.
  const std::vector<std::uint8_t> two = {0, 0, 0, 255, 200, 200, 200, 255};
  const auto grown = resample_bgra(two.data(), 2, 1, {4, 1});
  EXPECT_EQ(grown[0], 0);
  EXPECT_EQ(grown[12], 200);
  EXPECT_GT(grown[4], 0);
  EXPECT_LT(grown[4], grown[8]);
  EXPECT_LT(grown[8], 200);
  EXPECT_EQ(grown[7], 255);
}

TEST(Thumbnail, ShrinksExactlyAsTheRecognitionPreviewDoes) {
  // Shapes for which the preview (longer side reduced to 1280) and the thumbnail (320 wide,
  // height capped at 1280) have the same size, so the two must agree pixel for pixel.
  struct Case {
    std::uint32_t w, h;
  };
  std::mt19937 random(7);
  for (const Case& c : {Case{400, 1600}, Case{1000, 4000}, Case{1300, 5200}, Case{333, 1332},
                        Case{999, 3996}, Case{324, 1296}}) {
    std::vector<std::uint8_t> pixels(std::size_t{c.w} * c.h * 4);
    // Mostly 0 and 1, so many box means fall exactly on a half.
    for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random() % 3 == 0 ? 1 : 0);
    const BgraImage frame(std::move(pixels), c.w, c.h);
    const auto preview = detector::draw_preview(frame, {});
    const BgraImage thumb = make_thumbnail(frame.pixels().data(), c.w, c.h);
    ASSERT_EQ(preview.width(), thumb.width()) << c.w << "x" << c.h;
    ASSERT_EQ(preview.height(), thumb.height()) << c.w << "x" << c.h;
    EXPECT_TRUE(preview.pixels() == thumb.pixels()) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace vantorel::capture
