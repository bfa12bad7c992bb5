/*
 * Draws the two pictures of a slider challenge in memory and encodes them as PNG with libpng. The
 * tile is checked against the fixed picture size, a scene is painted from the serial, the piece is
 * copied out of it at the gap, and only then is the gap darkened and framed. The same settings and
 * serial give the same pixels, since nothing is random or kept between calls.
 */
#include "support/fake_services/captcha_pictures.h"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace vantorel::fake_services {

namespace {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  // Does no bounds check. At x 10, y 2 in a picture 300 wide the offset is (2 * 300 + 10) * 4 =
  // 2440 bytes.
  std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
    return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

// A landscape-like scene: a sky gradient, hills, a sun and diagonal stripes, shifted by the
// serial, so that the gap has something to be found in.
Picture scene(std::uint32_t serial) {
  Picture p{kCaptchaWidth, kCaptchaHeight,
            std::vector<std::uint8_t>(std::size_t{kCaptchaWidth} * kCaptchaHeight * 4)};
  const double phase = static_cast<double>(serial % 17) * 0.37;
  const double sun_x = 40.0 + static_cast<double>((serial * 53) % 220);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const double fy = static_cast<double>(y) / p.height;
      double r = 90 + 80 * fy;
      double g = 150 + 60 * fy;
      double b = 230 - 50 * fy;
      // The hill line lies between 113 and 187, and y grows downwards, so a larger y is ground.
      // The sun, centred at y 55 with radius 28, stays above it.
      const double hill =
          150 + 25 * std::sin(x * 0.03 + phase) + 12 * std::sin(x * 0.09 + 2 * phase);
      if (y > hill) {
        r = 60 + 30 * std::sin(x * 0.2);
        g = 140 + 40 * std::sin(y * 0.15 + phase);
        b = 70;
      }
      const double dx = x - sun_x;
      const double dy = y - 55.0;
      if (dx * dx + dy * dy < 28 * 28) {
        r = 250;
        g = 210;
        b = 80;
      }
      // Integer division makes bands 9 pixels wide that repeat every 63 along a row; doubling y
      // slants them.
      if (((x + 2 * y + serial) / 9) % 7 == 0) {
        r *= 0.85;
        g *= 0.85;
        b *= 0.85;
      }
      std::uint8_t* px = p.at(x, y);
      px[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      px[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      px[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
      px[3] = 255;
    }
  }
  return p;
}

void outline(Picture& p, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
  for (std::uint32_t y = y0; y < y0 + h; ++y) {
    for (std::uint32_t x = x0; x < x0 + w; ++x) {
      // Adding 2 on the left keeps the unsigned values from wrapping: x0 + w - 2 would wrap for x0
      // 0 and w 1.
      const bool edge = x < x0 + 2 || y < y0 + 2 || x + 2 >= x0 + w || y + 2 >= y0 + h;
      if (!edge) continue;
      std::uint8_t* px = p.at(x, y);
      px[0] = px[1] = px[2] = 255;
    }
  }
}

void png_to_string(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

std::string encode_png(std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& rgba) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero result; the caller then gets an
  // empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, png_to_string, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * width * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Result<CaptchaPictures> make_captcha_pictures(const CaptchaConfig& config, std::uint32_t serial) {
  const std::uint32_t w = config.width;
  const std::uint32_t h = config.height;
  // The size is tested first, so that kCaptchaWidth - w cannot wrap. A tile 60 wide allows x and
  // gap_x up to 240.
  if (w < 1 || h < 1 || w > kCaptchaWidth || h > kCaptchaHeight || config.x > kCaptchaWidth - w ||
      config.y > kCaptchaHeight - h || config.gap_x > kCaptchaWidth - w) {
    return fail("the captcha tile or gap does not fit in 300 × 240");
  }
  Picture background = scene(serial);
  Picture piece{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Copied before the gap is darkened, otherwise the piece would be dark too. Gap and tile
      // share config.y, so only x has to be found.
      std::copy_n(background.at(config.gap_x + x, config.y + y), 4, piece.at(x, y));
    }
  }
  outline(piece, 0, 0, w, h);
  for (std::uint32_t y = config.y; y < config.y + h; ++y) {
    for (std::uint32_t x = config.gap_x; x < config.gap_x + w; ++x) {
      std::uint8_t* px = background.at(x, y);
      for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(px[c] * 45 / 100);
    }
  }
  // Drawn after the darkening, which would turn the white frame from 255 to 114.
  outline(background, config.gap_x, config.y, w, h);
  CaptchaPictures out{encode_png(background.width, background.height, background.rgba),
                      encode_png(piece.width, piece.height, piece.rgba)};
  if (out.background_png.empty() || out.piece_png.empty()) return fail("PNG encoding failed");
  return out;
}

}  // namespace vantorel::fake_services
