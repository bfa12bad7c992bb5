/*
 * Builds the small text elements by chaining style calls on a fresh `ui::div()`. The palette's
 * 0xRRGGBB numbers pass through `hex_color` before they reach a style, and a text is taken by
 * value and moved into its element.
 */
#include "widgets/labels.h"

#include "widgets/colors.h"
#include "widgets/icons.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

ui::Element section_title(std::string text) {
  return ui::div()
      .text_size(FONT_SIZE_CAPTION)
      .font_weight(FONT_WEIGHT_SEMIBOLD)
      .text_color(hex_color(TEXT_SECONDARY))
      .child(std::move(text));
}

ui::Element nav_row(std::string text, bool show_chevron) {
  return ui::div()
      .flex_row()
      .items_center()
      .gap(4)
      .text_size(FONT_SIZE_BODY)
      .text_color(hex_color(TEXT_SECONDARY))
      .child(ui::text(std::move(text)))
      .when(show_chevron, [](ui::Element e) {
        // The icon is a second child, so without it the row holds the text alone and the gap of 4
        // has nothing to separate.
        return std::move(e).child(icon("icons/right.svg", 12, hex_color(TEXT_SECONDARY)));
      });
}

ui::Element badge(std::string text, std::uint32_t background, std::uint32_t text_color) {
  return ui::div()
      .h(18)
      .px(6)
      .rounded(RADIUS_CHIP)
      .flex_none()
      .bg(hex_color(background))
      .flex_row()
      .items_center()
      .text_size(FONT_SIZE_CAPTION)
      .font_weight(FONT_WEIGHT_SEMIBOLD)
      .text_color(hex_color(text_color))
      .child(std::move(text));
}

}  // namespace vantorel::widgets
