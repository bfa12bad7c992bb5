#include "widgets/app_mark.h"

#include "vantorel_widgets_app_mark.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace vantorel::widgets {

namespace {

std::shared_ptr<const ui::ImageData> decode_mark() {
  std::span<const unsigned char> bytes = embedded_mark::resource("app_mark.png");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!bytes.empty() && png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    // Straight (not premultiplied) 8-bit blue, green, red, alpha: the UI's pixel order.
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      return ui::make_bgra_image(static_cast<int>(image.width), static_cast<int>(image.height),
                                 std::move(pixels));
    }
  }
  // The mark is part of the program: it fails to decode only in a broken build.
  std::fprintf(stderr, "application mark: %s\n",
               bytes.empty() ? "not stored in the program" : image.message);
  png_image_free(&image);
  std::abort();
}

}  // namespace

std::shared_ptr<const ui::ImageData> app_mark_image() {
  static const std::shared_ptr<const ui::ImageData> mark = decode_mark();
  return mark;
}

}  // namespace vantorel::widgets
