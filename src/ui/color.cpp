/*
 * Converts colours between HSL, RGB, packed integers, Qt colours and hex text. Packed input goes
 * through from_rgba and both outputs go through to_rgba. Channels are clamped to 0..1 only at the
 * outputs.
 */
#include "ui/color.h"

#include <QColor>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantorel::ui {

namespace {
// Wraps t once, enough for a hue in 0..1 shifted by a third. Pure red (h 0, s 1, l 0.5) has q = 1
// and p = 0: t = 1/3 gives red 1, t = 0 gives green 0.
float hue_to_channel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.f / 6) return p + (q - p) * 6 * t;
  if (t < 1.f / 2) return q;
  if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
  return p;
}
}  // namespace

Rgba Hsla::to_rgba() const {
  if (s == 0) return {l, l, l, a};
  float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  float p = 2 * l - q;
  return {hue_to_channel(p, q, h + 1.f / 3), hue_to_channel(p, q, h),
          hue_to_channel(p, q, h - 1.f / 3), a};
}

Hsla Hsla::from_rgba(Rgba c) {
  float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
  float l = (mx + mn) / 2, d = mx - mn;
  float s = 0;
  // Black and white keep saturation 0, since one of the divisors would be zero there.
  if (l != 0 && l != 1) s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
  float h = 0;
  if (d != 0) {
    if (mx == c.r) {
      h = std::fmod((c.g - c.b) / d, 6.f);
      // fmod keeps the sign: for (1, 0, 0.5) it gives -0.5, which becomes 5.5 and then hue 0.917.
      if (h < 0) h += 6;
      h /= 6;
    } else if (mx == c.g) {
      h = ((c.b - c.r) / d + 2) / 6;
    } else {
      h = ((c.r - c.g) / d + 4) / 6;
    }
  }
  return {h, s, l, c.a};
}

Hsla rgb(std::uint32_t v) {
  return Hsla::from_rgba(
      {((v >> 16) & 0xFF) / 255.f, ((v >> 8) & 0xFF) / 255.f, (v & 0xFF) / 255.f, 1});
}

Hsla rgba(std::uint32_t v) {
  Hsla c = rgb(v >> 8);
  c.a = (v & 0xFF) / 255.f;
  return c;
}

Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }

QColor to_qcolor(const Hsla& c) {
  Rgba r = c.to_rgba();
  auto clamp = [](float v) { return std::clamp(v, 0.f, 1.f); };
  return QColor::fromRgbF(clamp(r.r), clamp(r.g), clamp(r.b), clamp(r.a));
}

const char* format_hex(const Hsla& c, char (&buffer)[12]) {
  Rgba r = c.to_rgba();
  auto byte = [](float v) {
    return static_cast<unsigned>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
  };
  // Compares after rounding, so alpha 0.999 still prints six digits.
  if (byte(r.a) == 255)
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byte(r.r), byte(r.g), byte(r.b));
  else
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X%02X", byte(r.r), byte(r.g), byte(r.b),
                  byte(r.a));
  return buffer;
}

}  // namespace vantorel::ui
