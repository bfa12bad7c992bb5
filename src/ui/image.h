#pragma once

#include "base/bgra_image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vantorel::ui {

// Pixels in memory order B, G, R, A (the capture format), not premultiplied. Images carry a
// process-wide id so that painting caches can key on it; a new picture gets a new id.
struct ImageData {
  std::uint64_t id = 0;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  // Device pixels per logical pixel the picture was made for (1 for captures).
  float scale = 1;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;

  bool valid() const {
    return pixels && width > 0 && height > 0 && stride >= width * 4 &&
           pixels->size() >= static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  }
};

// Takes over a tightly packed BGRA buffer and gives it a fresh id.
std::shared_ptr<const ImageData> make_bgra_image(int width, int height,
                                                 std::vector<std::uint8_t> pixels, float scale = 1);
// Ids come from the base layer's counter, so a wrapped BgraImage and a picture made here never
// share one.
std::uint64_t next_image_id();
// Shares the pixels of a base-layer picture (no copy); keeps the picture alive.
std::shared_ptr<const ImageData> from_bgra(std::shared_ptr<const BgraImage> image);

enum class ObjectFit : unsigned char { contain, cover, fill };

}  // namespace vantorel::ui
