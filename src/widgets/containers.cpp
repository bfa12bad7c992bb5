/*
 * Assembles the rows, cards and bars of a settings page as nested flex elements. The pieces build
 * on each other: settings_group starts from card, puts an optional header in it and then appends
 * the rows it was given. Strings and child elements are taken by value and moved into the tree,
 * and an optional part that is absent adds no child at all.
 */
#include "widgets/containers.h"

#include "widgets/colors.h"
#include "widgets/labels.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

ui::Element labeled_row(std::string label, ui::Element control) {
  // In a 200 px row the wrapper gets 200 - 36 - 8 = 156 px. Without min_w_0 the control's own
  // width would be the wrapper's floor, and a wide control would overflow the row.
  return ui::div()
      .flex_row()
      .items_center()
      .gap(8)
      .h(40)
      .child(ui::div()
                 .w(36)
                 .flex_none()
                 .text_size(FONT_SIZE_BODY)
                 .text_color(hex_color(TEXT_SECONDARY))
                 .child(std::move(label)))
      .child(ui::div().flex_1().min_w_0().child(std::move(control)));
}

ui::Element setting_row(std::string title, std::optional<std::string> caption,
                        ui::Element control) {
  // The column takes the spare width, which pushes the control to the right end of the row.
  ui::Element column = ui::div().flex_1().flex_col().gap(2).child(
      ui::div().text_size(FONT_SIZE_ROW_TITLE).child(std::move(title)));
  if (caption) {
    column = std::move(column).child(ui::div()
                                         .text_size(FONT_SIZE_CAPTION)
                                         .text_color(hex_color(TEXT_MUTED))
                                         .child(std::move(*caption)));
  }
  return ui::div()
      .flex_row()
      .items_center()
      .gap(12)
      .min_h(44)
      .py(6)
      .child(std::move(column))
      .child(std::move(control));
}

ui::Element settings_group(std::optional<std::string> title, std::optional<std::string> caption,
                           std::vector<ui::Element> rows) {
  // Order matters: card sets 14 px on every side, and py then lowers the top and bottom to 4.
  ui::Element group = card().py(4).px(14);
  // A caption without a title is dropped, because it is read only inside this branch.
  if (title) {
    ui::Element header = ui::div().flex_col().pt(10).pb(2).child(section_title(std::move(*title)));
    if (caption) {
      header = std::move(header).child(ui::div()
                                           .mt(4)
                                           .text_size(FONT_SIZE_CAPTION)
                                           .text_color(hex_color(TEXT_SECONDARY))
                                           .child(std::move(*caption)));
    }
    group = std::move(group).child(std::move(header));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The line goes before every row but the first, so three rows give five children, and none
    // separates the header from the first row. flex_none keeps the line from being squeezed below
    // 1 px.
    if (i > 0) group = std::move(group).child(ui::div().h(1).flex_none().bg(hex_color(HAIRLINE)));
    group = std::move(group).child(std::move(rows[i]));
  }
  return group;
}

ui::Element card() {
  return ui::div()
      .flex_col()
      .p(14)
      .rounded(RADIUS_CARD)
      .bg(hex_color(SURFACE))
      .border_1()
      .border_color(hex_color(HAIRLINE));
}

ui::Element footer_bar() {
  return ui::div()
      .h(64)
      .flex_none()
      .px(20)
      .flex_row()
      .items_center()
      .bg(hex_color(FOOTER_BACKGROUND))
      .border_t(BORDER_WIDTH)
      .border_color(hex_color(HAIRLINE));
}

ui::Element divider() { return ui::div().h(1).flex_none().my(12).bg(hex_color(HAIRLINE)); }

}  // namespace vantorel::widgets
