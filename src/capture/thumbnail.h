#pragma once

#include <cstdint>
#include <vector>

#include "base/bgra_image.h"

namespace vantorel::capture {

constexpr std::uint32_t kThumbnailWidth = 320;
// Thumbnails never grow taller than this, whatever shape the window claims to have.
constexpr std::uint32_t kThumbnailMaxHeight = kThumbnailWidth * 4;

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// 320 wide and as tall as the frame's shape asks, between 1 and `kThumbnailMaxHeight` pixels.
ImageSize thumbnail_size(std::uint32_t frame_width, std::uint32_t frame_height);

// Resamples `pixels` (width × height BGRA) to the given size: box averaging along an axis that
// shrinks, interpolation between neighbouring pixels along one that grows.
std::vector<std::uint8_t> resample_bgra(const std::uint8_t* pixels, std::uint32_t width,
                                        std::uint32_t height, ImageSize size);

// The thumbnail of a frame.
BgraImage make_thumbnail(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);

}  // namespace vantorel::capture
