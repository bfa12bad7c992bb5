/*
 * Builds the clickable choice controls for the game picker and the AI rules dialog as element
 * trees. Both functions keep no state: the caller passes the selection in on each build, as a
 * blend factor for a tile and as a plain bool for a rule option. Each builder call consumes the
 * element, so conditional styling moves it out and assigns the result back before the label goes
 * in as the child. Neither attaches a click handler.
 */
#include "widgets/choice_tiles.h"

#include "widgets/colors.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

ui::Element game_tile(std::string id, std::string label, float progress, bool disabled) {
  const float p = progress;
  ui::Element tile = ui::div()
                         .id(std::move(id))
                         .w(214.f / 3)
                         .h(44)
                         .flex_none()
                         .rounded(RADIUS_CONTROL)
                         .flex_row()
                         .center()
                         .text_size(FONT_SIZE_LARGE)
                         .font_weight(FONT_WEIGHT_SEMIBOLD)
                         .bg(mix_color(hex_color(SURFACE), hex_color(INK), p))
                         .border_1()
                         .border_color(mix_color(hex_color(BORDER), hex_color(INK), p))
                         .text_color(mix_color(hex_color(INK), hex_color(0xFFFFFF), p));
  // A disabled tile keeps the colours its progress gives it; it loses only the pointing hand and
  // the hover border.
  if (!disabled) {
    tile = std::move(tile).cursor_pointer();
    // The hover border replaces the blended one, so it stops at the half-way point: 0.49 still
    // gets it, 0.5 does not.
    if (p < 0.5f)
      tile =
          std::move(tile).hover([](ui::StyleBuilder& s) { s.border_color(hex_color(TEXT_MUTED)); });
  }
  return std::move(tile).child(std::move(label));
}

ui::Element rule_option(std::string id, std::string label, bool selected) {
  ui::Element option = ui::div()
                           .id(std::move(id))
                           .w(104)
                           .h(34)
                           .flex_none()
                           .rounded(RADIUS_CONTROL)
                           .flex_row()
                           .center()
                           .text_size(FONT_SIZE_BODY)
                           .cursor_pointer();
  // There is no blend here, so the look flips at once. Only the unselected branch sets a border;
  // the size is fixed above for both.
  if (selected) {
    option = std::move(option)
                 .bg(hex_color(INK))
                 .text_color(hex_color(0xFFFFFF))
                 .font_weight(FONT_WEIGHT_SEMIBOLD);
  } else {
    option = std::move(option)
                 .bg(hex_color(SURFACE))
                 .border_1()
                 .border_color(hex_color(BORDER))
                 .text_color(hex_color(INK));
  }
  return std::move(option).child(std::move(label));
}

}  // namespace vantorel::widgets
