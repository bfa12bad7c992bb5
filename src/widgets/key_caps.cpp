/*
 * Draws key names as styled chips; the list function builds each of its caps through the
 * single-key one.
 */
#include "widgets/key_caps.h"

#include "widgets/colors.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

ui::Element key_chip(std::string key) {
  // Only a minimum width is set, so a longer name can widen the cap.
  return ui::div()
      .h(24)
      .min_w(24)
      .px(7)
      .rounded(RADIUS_KEYCAP)
      .bg(hex_color(SURFACE))
      .border_t(1)
      .border_l(1)
      .border_r(1)
      .border_b(2)
      .border_color(hex_color(BORDER))
      .flex_row()
      .center()
      .font_family(std::string(FONT_FAMILY_DIGITS))
      .text_size(FONT_SIZE_CAPTION)
      .font_weight(FONT_WEIGHT_MEDIUM)
      .text_color(hex_color(INK))
      .child(std::move(key));
}

std::vector<ui::Element> key_caps(std::span<const std::string_view> keys) {
  std::vector<ui::Element> caps;
  caps.reserve(keys.size());
  // Copies the name, so the caps do not depend on the caller's text staying alive.
  for (std::string_view key : keys) caps.push_back(key_chip(std::string(key)));
  return caps;
}

}  // namespace vantorel::widgets
