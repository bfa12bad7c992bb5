#include "capture/window_icon.h"

#include <gtest/gtest.h>

namespace vantorel::capture {
namespace {

platform::IconImage solid(int side, std::uint32_t argb) {
  return {side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side) * side, argb)};
}

TEST(IconBitmap, TransparentPixelsAreZeroAndOpaqueKeepTheirColour) {
  platform::IconImage image = solid(32, 0xFF336699);
  image.argb[0] = 0x00FFFFFF;  // transparent, with colour bits set
  const auto bitmap = icon_bitmap_from_images(std::vector{image});
  ASSERT_TRUE(bitmap);
  EXPECT_EQ((std::array{(*bitmap)[0], (*bitmap)[1], (*bitmap)[2], (*bitmap)[3]}),
            (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ((std::array{(*bitmap)[4], (*bitmap)[5], (*bitmap)[6], (*bitmap)[7]}),
            (std::array<std::uint8_t, 4>{0x99, 0x66, 0x33, 0xFF}));
}

TEST(IconBitmap, ShrinkingKeepsStraightColourOfHalfTransparentAreas) {
  // Each 2 × 2 block of the 64 × 64 icon holds one opaque red pixel and three transparent ones.
  platform::IconImage image = solid(64, 0x00000000);
  for (int y = 0; y < 64; y += 2) {
    for (int x = 0; x < 64; x += 2) image.argb[static_cast<std::size_t>(y) * 64 + x] = 0xFFFF0000;
  }
  const auto bitmap = icon_bitmap_from_images(std::vector{image});
  ASSERT_TRUE(bitmap);
  // A quarter covered: alpha 64, colour still pure red (not darkened by the transparent parts).
  EXPECT_EQ((*bitmap)[2], 0xFF);
  EXPECT_EQ((*bitmap)[1], 0);
  EXPECT_EQ((*bitmap)[3], 64);
}

TEST(IconBitmap, PrefersTheSmallestImageOfAtLeast32Pixels) {
  const std::vector images = {solid(16, 0xFF0000FF), solid(128, 0xFF00FF00), solid(48, 0xFFFF0000)};
  const auto bitmap = icon_bitmap_from_images(images);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ((*bitmap)[2], 0xFF);  // red: the 48 × 48 image
  const std::vector small = {solid(16, 0xFF0000FF), solid(24, 0xFF00FF00)};
  EXPECT_EQ((*icon_bitmap_from_images(small))[1], 0xFF);  // the largest when none is big enough
  EXPECT_FALSE(icon_bitmap_from_images({}));
}

TEST(IconBitmap, StockIconIsOpaqueSomewhere) {
  const auto& icon = stock_application_icon();
  EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 0xFF);
  EXPECT_EQ(icon[3], 0);
}

}  // namespace
}  // namespace vantorel::capture
