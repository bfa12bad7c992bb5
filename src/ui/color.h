#pragma once

#include <cstdint>

class QColor;

namespace vantorel::ui {

// Red, green, blue and alpha in 0..1, gamma-encoded as stored.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The colour views work with: hue (a fraction of a full turn), saturation, lightness and alpha,
// each in 0..1.
struct Hsla {
  float h = 0, s = 0, l = 0, a = 0;

  // The same colour with only its alpha replaced.
  Hsla opacity(float alpha) const { return {h, s, l, alpha}; }
  Rgba to_rgba() const;
  static Hsla from_rgba(Rgba c);
  bool is_transparent() const { return a <= 0; }
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

// 0xRRGGBB at alpha 1.
Hsla rgb(std::uint32_t hex);
// 0xRRGGBBAA.
Hsla rgba(std::uint32_t hex);
Hsla hsla(float h, float s, float l, float a);
inline Hsla transparent_black() { return {0, 0, 0, 0}; }
inline Hsla white() { return {0, 0, 1, 1}; }
inline Hsla black() { return {0, 0, 0, 1}; }

QColor to_qcolor(const Hsla& c);
// "#RRGGBB" or "#RRGGBBAA" when not opaque; used by tree dumps.
const char* format_hex(const Hsla& c, char (&buffer)[12]);

}  // namespace vantorel::ui
