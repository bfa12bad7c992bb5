/*
 * Builds the parts of a title bar as element trees through chained builder calls. One function
 * assembles a whole bar, in which the drag region grows into the width the other children leave;
 * the other returns a chip that the caller fills. Neither keeps state or attaches a click handler.
 */
#include "widgets/title_bar.h"

#include "widgets/buttons.h"
#include "widgets/colors.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

ui::Element window_title_bar(std::string drag_id, std::string close_id, std::string title,
                             std::optional<ui::Element> leading) {
  const bool has_leading = leading.has_value();
  // The full width of the window whatever the parent's direction, so the drag region can take
  // what the close button leaves.
  ui::Element bar = ui::div().flex_row().items_center().w_full().h(40).flex_none();
  // Added before the drag region and as its sibling, so the leading element stays outside the area
  // that drags the window.
  if (leading) bar = std::move(bar).child(std::move(*leading));
  return std::move(bar)
      .child(ui::div()
                 .id(std::move(drag_id))
                 .flex_1()
                 .h_full()
                 .flex_row()
                 .items_center()
                 .gap(8)
                 .pl(has_leading ? 6 : 14)
                 .window_control_area(ui::WindowControlArea::drag)
                 .child(ui::div()
                            .text_size(FONT_SIZE_BODY)
                            .font_weight(FONT_WEIGHT_SEMIBOLD)
                            .child(std::move(title))))
      .child(title_bar_button(std::move(close_id), "icons/close.svg", ui::WindowControlArea::close,
                              40));
}

// Only the height is fixed, so the width follows the content the caller adds, and flex_none keeps
// a crowded row from squeezing it.
ui::Element title_chip(std::string id, std::uint32_t hover_background) {
  return ui::div()
      .id(std::move(id))
      .h(30)
      .px(10)
      .rounded(RADIUS_CHIP)
      .flex_row()
      .items_center()
      .gap(6)
      .flex_none()
      .text_size(FONT_SIZE_BODY)
      .font_weight(FONT_WEIGHT_SEMIBOLD)
      .cursor_pointer()
      .hover([&](ui::StyleBuilder& s) { s.bg(hex_color(hover_background)); })
      .active([](ui::StyleBuilder& s) { s.bg(hex_color(HAIRLINE)); });
}

}  // namespace vantorel::widgets
