#pragma once

// Pictures of overlay windows for a person to look at: a transparent window painted over the
// backdrop it floats on, and several pictures stacked into one file. For tests only.

#include <algorithm>
#include <string>
#include <vector>

#include "ui/testing/test_app.h"

namespace vantorel::board::testing {

// The green of a card table, and the grey of a desktop beside the game window.
inline constexpr QRgb kTableBackdrop = 0xFF1E5C3A;
inline constexpr QRgb kDesktopBackdrop = 0xFF4A5058;

// `pictures` one above the other, `margin` device pixels apart and around, over `backdrop`:
// source-over on premultiplied pixels, as a compositor shows a transparent window.
inline QImage on_backdrop(const std::vector<QImage>& pictures, QRgb backdrop, int margin) {
  int width = 0, height = margin;
  for (const QImage& p : pictures) {
    width = std::max(width, p.width());
    height += p.height() + margin;
  }
  QImage canvas(width + 2 * margin, height, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(backdrop);
  int top = margin;
  for (const QImage& picture : pictures) {
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < p.height(); ++y) {
      for (int x = 0; x < p.width(); ++x) {
        const QRgb over = p.pixel(x, y);
        const QRgb under = canvas.pixel(x + margin, y + top);
        const int keep = 255 - qAlpha(over);
        const auto blend = [&](int a, int b) { return std::min(255, a + (b * keep + 127) / 255); };
        canvas.setPixel(x + margin, y + top,
                        qRgb(blend(qRed(over), qRed(under)), blend(qGreen(over), qGreen(under)),
                             blend(qBlue(over), qBlue(under))));
      }
    }
    top += p.height() + margin;
  }
  return canvas;
}

// Saves into the build folder; false when the file cannot be written.
inline bool save_picture(const QImage& image, const std::string& name) {
  return image.save(QString::fromStdString(std::string(VANTOREL_BINARY_DIR) + "/" + name));
}

}  // namespace vantorel::board::testing
