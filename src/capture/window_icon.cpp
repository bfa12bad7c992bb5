/*
 * Turns the icon images a window offers into one fixed-size bitmap. One source image is chosen,
 * then each target pixel averages the source pixels it covers, with colour summed in proportion to
 * alpha and divided back out when stored. If the window system opens but no usable image comes
 * from it, a glyph drawn in code takes the icon's place.
 */
#include "capture/window_icon.h"

#include <algorithm>
#include <cmath>

namespace vantorel::capture {

namespace {

// One pass tracks both candidates, so sizes 16, 128 and 48 give 48, while 16 and 24 give 24.
// Strict comparisons keep the first of equal areas. The result points into the caller's span, and
// is null only for an empty one.
const platform::IconImage* choose_image(std::span<const platform::IconImage> images) {
  const platform::IconImage* best_large = nullptr;
  const platform::IconImage* largest = nullptr;
  for (const auto& image : images) {
    const long area = static_cast<long>(image.width) * image.height;
    if (image.width >= kIconSide && image.height >= kIconSide &&
        (best_large == nullptr ||
         area < static_cast<long>(best_large->width) * best_large->height)) {
      best_large = &image;
    }
    if (largest == nullptr || area > static_cast<long>(largest->width) * largest->height) {
      largest = &image;
    }
  }
  return best_large != nullptr ? best_large : largest;
}

// Writes one pixel from premultiplied sums (weights add up to `weight`).
void store_pixel(std::uint8_t* out, double b, double g, double r, double a, double weight) {
  // One opaque red pixel among four gives a = 255 and weight = 4, so alpha is 63.75, stored as 64.
  // Red is 255 × 255 / 255 = 255, undimmed.
  const double alpha = a / weight;
  const auto alpha8 = static_cast<int>(std::lround(std::clamp(alpha, 0.0, 255.0)));
  // Leaves before the colour division, where a may be zero, and keeps the rule that fully
  // transparent pixels are all zero. An average alpha below 0.5 also ends here.
  if (alpha8 == 0) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  // The sums hold colour × alpha; dividing by the summed alpha gives straight colour.
  auto channel = [&](double sum) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(sum / a, 0.0, 255.0)));
  };
  out[0] = channel(b);
  out[1] = channel(g);
  out[2] = channel(r);
  out[3] = static_cast<std::uint8_t>(alpha8);
}

}  // namespace

std::optional<IconBitmap> icon_bitmap_from_images(std::span<const platform::IconImage> images) {
  const platform::IconImage* image = choose_image(images);
  // The sides must be positive before they are multiplied as unsigned sizes. Enough pixels for
  // width × height keeps every index in the loops below inside `argb`. A chosen image that fails
  // is not replaced by another from the list.
  if (image == nullptr || image->width <= 0 || image->height <= 0 ||
      image->argb.size() < static_cast<std::size_t>(image->width) * image->height) {
    return std::nullopt;
  }
  IconBitmap bitmap{};
  const double sx = static_cast<double>(image->width) / kIconSide;
  const double sy = static_cast<double>(image->height) / kIconSide;
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      // Area average over the source pixels this pixel covers (at least the one under its
      // centre when enlarging), weighted by alpha so transparent pixels add no colour.
      int x0 = static_cast<int>(std::floor(x * sx));
      // With a 48-pixel source the step is 1.5: x = 0 covers columns 0 and 1, x = 1 covers 1 and
      // 2. A column on a boundary counts fully in both. With 16 pixels the step is 0.5, and each
      // column serves two target pixels.
      int x1 = std::max(x0 + 1, static_cast<int>(std::ceil((x + 1) * sx)));
      int y0 = static_cast<int>(std::floor(y * sy));
      int y1 = std::max(y0 + 1, static_cast<int>(std::ceil((y + 1) * sy)));
      // The start stays below the source size, as 31/32 of it rounds down, so at least one pixel
      // is left and `weight` is never zero.
      x1 = std::min(x1, image->width);
      y1 = std::min(y1, image->height);
      double b = 0;
      double g = 0;
      double r = 0;
      double a = 0;
      double weight = 0;
      for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
          const std::uint32_t p = image->argb[static_cast<std::size_t>(py) * image->width + px];
          const double alpha = (p >> 24) & 0xFF;
          a += alpha;
          r += alpha * ((p >> 16) & 0xFF);
          g += alpha * ((p >> 8) & 0xFF);
          b += alpha * (p & 0xFF);
          weight += 1;
        }
      }
      store_pixel(&bitmap[(static_cast<std::size_t>(y) * kIconSide + x) * 4], b, g, r, a, weight);
    }
  }
  return bitmap;
}

const IconBitmap& stock_application_icon() {
  // Drawn once, on the first call; later calls return the same object. Pixels outside the glyph
  // stay zero and so transparent.
  static const IconBitmap icon = [] {
    IconBitmap bitmap{};
    auto put = [&](int x, int y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
      std::uint8_t* p = &bitmap[(static_cast<std::size_t>(y) * kIconSide + x) * 4];
      p[0] = b;
      p[1] = g;
      p[2] = r;
      p[3] = 0xFF;
    };
    // A window with a blue title bar, a light body and a dark outline.
    for (int y = 4; y < 28; ++y) {
      for (int x = 3; x < 29; ++x) {
        const bool edge = y == 4 || y == 27 || x == 3 || x == 28;
        if (edge) {
          put(x, y, 0x50, 0x40, 0x30);
        } else if (y < 10) {
          put(x, y, 0xD0, 0x80, 0x30);
        } else {
          put(x, y, 0xF4, 0xF0, 0xEC);
        }
      }
    }
    return bitmap;
  }();
  return icon;
}

std::optional<IconBitmap> window_icon_rgba(const WindowCandidate& candidate) {
  auto windows = platform::WindowSystem::open();
  if (!windows) return std::nullopt;
  const auto images = windows->window_icons(candidate.hwnd);
  // An empty list and an unusable image both end in the stock icon.
  if (auto bitmap = icon_bitmap_from_images(images)) return bitmap;
  return stock_application_icon();
}

}  // namespace vantorel::capture
