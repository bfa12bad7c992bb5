#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/window_candidate.h"
#include "platform/window_system.h"

namespace vantorel::capture {

constexpr int kIconSide = 32;
// 32 × 32 pixels, rows top to bottom, bytes blue, green, red, alpha, straight colour; fully
// transparent pixels are all zero.
using IconBitmap = std::array<std::uint8_t, kIconSide * kIconSide * 4>;

// The window's icon as the picker shows it: the window's own icon where it has one, else the
// program's stock application icon. Nothing when the window system cannot be reached.
std::optional<IconBitmap> window_icon_rgba(const WindowCandidate& candidate);

// Picks the image to show among the sizes a window offers (the smallest at least 32 pixels a
// side, else the largest) and scales it to the bitmap. Nothing when `images` is empty.
std::optional<IconBitmap> icon_bitmap_from_images(std::span<const platform::IconImage> images);

// The stock application icon: a small window glyph.
const IconBitmap& stock_application_icon();

}  // namespace vantorel::capture
