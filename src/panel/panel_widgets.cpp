/*
 * Builds small styled elements for the panel by chaining calls on a new div, with no state kept
 * between calls. Tone colours pass through tone_hsla, and both button builders wrap their div in a
 * hover helper from widgets and return its result. No click handler is attached here, so that is
 * left to the caller.
 */
#include "panel/panel_widgets.h"

#include "widgets/hover_styles.h"

namespace vantorel::panel {

ui::Hsla white_at(float alpha) { return ui::white().opacity(alpha); }

ui::Hsla tone_hsla(Tone tone) { return ui::rgb(tone_color(tone)); }

ui::Element status_dot(Tone tone, float diameter) {
  // Equal sides make the full rounding a circle; flex_none stops a tight row from squeezing it
  // into an oval.
  return ui::div().flex_none().w(diameter).h(diameter).rounded_full().bg(tone_hsla(tone));
}

ui::Element header_button(std::string id, std::string glyph) {
  return widgets::panel_button_hover(ui::div()
                                         .id(std::move(id))
                                         .w(26)
                                         .h(24)
                                         .rounded(6)
                                         .flex_row()
                                         .center()
                                         .text_size(15)
                                         .text_color(ui::rgb(look::kTextMuted))
                                         .cursor_pointer()
                                         .child(ui::text(std::move(glyph))));
}

ui::Element toolbar_button(std::string id, std::string label) {
  // Only the height is fixed: the width follows the label plus 9 of padding on each side, and
  // flex_none with nowrap keeps a long label on one line.
  return widgets::panel_icon_hover(ui::div()
                                       .id(std::move(id))
                                       .flex_none()
                                       .h(28)
                                       .px(9)
                                       .rounded(6)
                                       .flex_row()
                                       .items_center()
                                       .whitespace_nowrap()
                                       .cursor_pointer()
                                       .child(ui::text(std::move(label))));
}

}  // namespace vantorel::panel
