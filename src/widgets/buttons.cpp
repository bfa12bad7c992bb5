/*
 * Builds button elements whose colours depend on their kind. The labelled and the icon button both
 * start from the plain `button`, which takes a row of the colour table and adds hover and pressed
 * styles unless the kind is disabled. Links and title bar buttons build their own element and
 * share only the colour constants. Strings arrive by value and are moved into the element, so a
 * text needed twice is copied before its move.
 */
#include "widgets/buttons.h"

#include "widgets/colors.h"
#include "widgets/icons.h"
#include "widgets/palette.h"

namespace vantorel::widgets {

namespace {

struct KindLook {
  // The table below is filled by position, so this order is its column order. All five have the
  // same type: swapping two would exchange colours without a compile error.
  std::uint32_t background, text, border, hover_background, pressed_background;
};

// Indexed by the kind's value. The hover and pressed entries of `Disabled` are never applied.
constexpr KindLook kLooks[] = {
    {INK, SURFACE, INK, INK_HOVER, INK_PRESSED},
    {SURFACE, INK, BORDER, FILL_HOVER, FILL_PRESSED},
    {SURFACE, DANGER, BORDER, FILL_HOVER, FILL_PRESSED},
    {FILL_SUBTLE, TEXT_SECONDARY, FILL_SUBTLE, FILL_SUBTLE, FILL_SUBTLE},
};

// A value past the last row takes the `Disabled` colours, so the table is never read beyond its
// end: 7 is not below 4 and gives row 3.
const KindLook& look_of(ButtonKind kind) {
  auto i = static_cast<std::size_t>(kind);
  return kLooks[i < std::size(kLooks) ? i : static_cast<std::size_t>(ButtonKind::Disabled)];
}

}  // namespace

ui::Element button(std::string id, ButtonKind kind) {
  const KindLook& look = look_of(kind);
  ui::Element e = ui::div()
                      .id(std::move(id))
                      .h(34)
                      .px(14)
                      .rounded(RADIUS_CONTROL)
                      .flex_row()
                      .center()
                      .gap(6)
                      .bg(hex_color(look.background))
                      .border_1()
                      .border_color(hex_color(look.border))
                      .text_color(hex_color(look.text))
                      .text_size(FONT_SIZE_BODY)
                      .font_weight(FONT_WEIGHT_SEMIBOLD);
  if (kind == ButtonKind::Disabled) return e;
  // Only a primary button's border follows its background; the others keep their border.
  const bool primary = kind == ButtonKind::Primary;
  // Under the pointer a primary button has INK_HOVER as both background and border, so no darker
  // or lighter outline remains. A secondary one changes its background and stays framed in BORDER.
  const std::uint32_t hover_border = primary ? INK_HOVER : look.border;
  const std::uint32_t pressed_border = primary ? INK_PRESSED : look.border;
  // These lambdas refer to locals of this function, so `hover` and `active` have to run them
  // before it returns.
  return std::move(e)
      .cursor_pointer()
      .hover([&](ui::StyleBuilder& s) {
        s.bg(hex_color(look.hover_background)).border_color(hex_color(hover_border));
      })
      .active([&](ui::StyleBuilder& s) {
        s.bg(hex_color(look.pressed_background)).border_color(hex_color(pressed_border));
      });
}

ui::Element button(std::string id, std::string label, ButtonKind kind) {
  return button(std::move(id), kind).child(std::move(label));
}

ui::Element icon_button(std::string id, std::string icon_path, std::string label, ButtonKind kind) {
  const std::uint32_t tint = kind == ButtonKind::Danger ? DANGER : INK;
  return button(std::move(id), kind)
      .child(icon(std::move(icon_path), 16, hex_color(tint)))
      .child(std::move(label));
}

ui::Element link_button(std::string id, std::string text) {
  return ui::div()
      .id(std::move(id))
      .text_size(FONT_SIZE_BODY)
      .font_weight(FONT_WEIGHT_SEMIBOLD)
      .text_color(hex_color(ACCENT))
      .cursor_pointer()
      .hover([](ui::StyleBuilder& s) { s.text_color(hex_color(ACCENT_HOVER)); })
      .child(std::move(text));
}

ui::Element title_bar_button(std::string id, std::string icon_path, ui::WindowControlArea area,
                             float height) {
  const bool close = area == ui::WindowControlArea::close;
  // The glyph is finished first, while `id` still holds its text; the chain below moves it away.
  ui::Element glyph = icon(std::move(icon_path), 14, hex_color(TEXT_SECONDARY));
  if (close) glyph = white_on_group_hover(std::move(glyph), id);
  // The group is named after the button's id, the same name the close glyph listens to. The glyph
  // therefore turns white with the pointer anywhere on the 46 px wide button, not just over the 14
  // px icon.
  std::string group = id;
  return ui::div()
      .id(std::move(id))
      .group(std::move(group))
      .w(46)
      .h(height)
      .flex_row()
      .center()
      .flex_none()
      .window_control_area(area)
      .hover([close](ui::StyleBuilder& s) { s.bg(hex_color(close ? CLOSE_HOVER : FILL_SUBTLE)); })
      .child(std::move(glyph));
}

// Works through the icon's text colour. `group` must equal the name given to `group()` on the
// element whose hover counts.
ui::Element white_on_group_hover(ui::Element icon, std::string group) {
  return std::move(icon).group_hover(
      std::move(group), [](ui::StyleBuilder& s) { s.text_color(hex_color(0xFFFFFF)); });
}

}  // namespace vantorel::widgets
