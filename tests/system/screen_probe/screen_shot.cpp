// Screenshots of vantorel_screen_probe: what the screen shows, read from the root window, so that
// overlapping windows look as a user sees them.
#include <X11/Xutil.h>
#include <png.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "screen_probe.h"

namespace vantorel::screen_probe {

namespace {

// Reads pixels of the root window, either once for a PNG file or repeatedly to time a change. Both
// commands first clip the rectangle with on_screen, because the server refuses to read outside the
// screen. A screenshot then splits each pixel into red, green and blue by the image's colour masks
// and hands packed rows to write_png. The watch compares raw bytes from read_pixels instead, which
// spares it the conversion between two reads.
int shift_of(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Rows without filters, so that the scenarios' small PNG reader needs no more than zlib.
bool write_png(const std::string& file, int width, int height,
               const std::vector<unsigned char>& rgb) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // libpng reports errors by jumping back to this point with a nonzero value, which skips the
  // writing and leaves `ok` false. That is why `ok` is set only after the last write.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      // Rows are packed, three bytes per pixel; widening y first keeps the offset from overflowing
      // an int.
      png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * width * 3);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first in the condition, so the file is closed after a libpng error too. It also
  // flushes, so a disk that fills up at the end counts as a failure.
  return std::fclose(out) == 0 && ok;
}

// As on_screen fills it, the rectangle is never empty and lies wholly on the screen.
struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The part of a rectangle that lies on the screen (only that can be read); none when nothing does.
std::optional<ScreenRect> on_screen(Display* d, int x, int y, int width, int height) {
  const int screen_width = DisplayWidth(d, DefaultScreen(d));
  const int screen_height = DisplayHeight(d, DefaultScreen(d));
  // Both edges are clamped, not the width: x = -10 with width 50 gives edges 0 and 40, so 40
  // columns remain. A rectangle wholly outside has both edges on the same border and is refused
  // below.
  const int x0 = std::clamp(x, 0, screen_width);
  const int y0 = std::clamp(y, 0, screen_height);
  const int x1 = std::clamp(x + width, 0, screen_width);
  const int y1 = std::clamp(y + height, 0, screen_height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return ScreenRect{x0, y0, x1 - x0, y1 - y0};
}

// XDestroyImage frees the pixel data along with the structure, so nothing may keep a pointer to
// the data after the handle goes.
struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDeleter>;

// The rectangle's pixels, rows packed, as the server holds them.
bool read_pixels(Display* d, const ScreenRect& rect, std::vector<char>& out) {
  ImageHandle image(XGetImage(d, DefaultRootWindow(d), rect.x, rect.y,
                              static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                              AllPlanes, ZPixmap));
  if (!image) return false;
  // The server may pad its rows: 101 pixels of 24 bits are 303 bytes in a line of 304. Copying
  // only the pixel bytes keeps padding out of the comparison.
  const std::size_t row = static_cast<std::size_t>(rect.width) * image->bits_per_pixel / 8;
  out.resize(row * static_cast<std::size_t>(rect.height));
  for (int r = 0; r < rect.height; ++r) {
    std::memcpy(out.data() + row * static_cast<std::size_t>(r),
                image->data + static_cast<std::ptrdiff_t>(r) * image->bytes_per_line, row);
  }
  return true;
}

// A monotonic clock isn't moved by changes to the time of day, so deadlines and reported times
// stay comparable.
std::int64_t monotonic_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace

std::string watch_change(Display* d, int x, int y, int width, int height, int timeout_ms) {
  const auto rect = on_screen(d, x, y, width, height);
  if (!rect) return json_error("the rectangle lies off the screen");
  std::vector<char> before;
  std::vector<char> now;
  // The reference is read before "ready" goes out; otherwise a quick caller's change could already
  // be part of it and never be noticed.
  if (!read_pixels(d, *rect, before)) {
    return json_error("the server gave no image");
  }
  std::printf("ready\n");
  // Standard output is buffered in full when it goes to a pipe, so without the flush the caller
  // would wait for the line.
  std::fflush(stdout);
  // Widened before multiplying, since an int would overflow above 2,147,483 ms.
  const std::int64_t deadline = monotonic_us() + std::int64_t{timeout_ms} * 1000;
  for (long reads = 1;; ++reads) {
    if (!read_pixels(d, *rect, now)) {
      return json_error("the server gave no image");
    }
    // Taken straight after the read, so the comparison doesn't add to the reported time.
    const std::int64_t at = monotonic_us();
    // Tested before the deadline, so a change found by a late read still counts, and even a
    // timeout of 0 gets one read.
    if (now != before) {
      return "{\"changed_us\":" + std::to_string(at) + ",\"reads\":" + std::to_string(reads) + "}";
    }
    if (at > deadline) {
      return json_error("the rectangle did not change within " + std::to_string(timeout_ms) +
                        " ms");
    }
    const timespec pause{0, 2'000'000};
    nanosleep(&pause, nullptr);
  }
}

std::string screenshot(Display* d, const std::string& file, int x, int y, int width, int height) {
  const int screen_width = DisplayWidth(d, DefaultScreen(d));
  const int screen_height = DisplayHeight(d, DefaultScreen(d));
  // A missing width or height selects the whole screen, and x and y are then dropped.
  if (width <= 0 || height <= 0) {
    x = 0;
    y = 0;
    width = screen_width;
    height = screen_height;
  }
  const auto rect = on_screen(d, x, y, width, height);
  if (!rect) return json_error("the rectangle lies off the screen");
  ImageHandle image(XGetImage(d, DefaultRootWindow(d), rect->x, rect->y,
                              static_cast<unsigned>(rect->width),
                              static_cast<unsigned>(rect->height), AllPlanes, ZPixmap));
  if (!image) return json_error("the server gave no image");
  const int w = rect->width;
  const int h = rect->height;
  // With a red mask of 0xff0000 the shift is 16, so pixel 0x336699 gives red 0x33.
  const int rs = shift_of(image->red_mask);
  const int gs = shift_of(image->green_mask);
  const int bs = shift_of(image->blue_mask);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const unsigned long pixel = XGetPixel(image.get(), col, row);
      unsigned char* px = rgb.data() + (static_cast<std::size_t>(row) * w + col) * 3;
      px[0] = static_cast<unsigned char>((pixel & image->red_mask) >> rs);
      px[1] = static_cast<unsigned char>((pixel & image->green_mask) >> gs);
      px[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> bs);
    }
  }
  if (!write_png(file, w, h, rgb)) return json_error("cannot write " + file);
  // Reports the clipped rectangle, which can be smaller than the one asked for and start
  // elsewhere.
  return "{\"file\":" + json_string(file) + ",\"x\":" + std::to_string(rect->x) +
         ",\"y\":" + std::to_string(rect->y) + ",\"width\":" + std::to_string(w) +
         ",\"height\":" + std::to_string(h) + "}";
}

}  // namespace vantorel::screen_probe
