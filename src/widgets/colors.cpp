/*
 * Turns packed palette numbers into HSL colours, and blends two colours by going through RGB and
 * converting the result back.
 */
#include "widgets/colors.h"

namespace vantorel::widgets {

ui::Hsla hex_color(std::uint32_t rgb) { return ui::rgb(rgb & 0xFFFFFF); }

ui::Hsla mix_color(const ui::Hsla& from, const ui::Hsla& to, float t) {
  ui::Rgba a = from.to_rgba(), b = to.to_rgba();
  auto mix = [t](float x, float y) { return x + (y - x) * t; };
  return ui::Hsla::from_rgba({mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)});
}

}  // namespace vantorel::widgets
