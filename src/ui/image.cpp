/*
 * Builds picture records from a base-layer picture or a buffer moved in, with rows of 4-byte
 * pixels and no padding.
 */
#include "ui/image.h"

namespace vantorel::ui {

// Without the qualifier this would call itself.
std::uint64_t next_image_id() { return vantorel::next_image_id(); }

std::shared_ptr<const ImageData> from_bgra(std::shared_ptr<const BgraImage> image) {
  auto img = std::make_shared<ImageData>();
  // A null picture gives a record without pixels, for which `valid()` is false, not a null
  // pointer.
  if (!image) return img;
  img->id = image->id();
  img->width = static_cast<int>(image->width());
  img->height = static_cast<int>(image->height());
  img->stride = img->width * 4;
  img->scale = image->scale_factor();
  // Points at the pixel vector but shares ownership of the whole picture, so the pixels cannot
  // outlive their owner.
  img->pixels = std::shared_ptr<const std::vector<std::uint8_t>>(image, &image->pixels());
  return img;
}

std::shared_ptr<const ImageData> make_bgra_image(int width, int height,
                                                 std::vector<std::uint8_t> pixels, float scale) {
  auto img = std::make_shared<ImageData>();
  img->id = next_image_id();
  img->width = width;
  img->height = height;
  img->stride = width * 4;
  img->scale = scale;
  img->pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
  return img;
}

}  // namespace vantorel::ui
