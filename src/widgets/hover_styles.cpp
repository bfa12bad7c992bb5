/*
 * Builds hover styles from palette colours. Each public function names one or two colours in a
 * small look and passes its element through one shared helper, which turns the look into a fresh
 * refinement. Nothing is read from an earlier hover style, so when two of these functions are
 * nested, the outer one decides the whole look.
 */
#include "widgets/hover_styles.h"

#include "widgets/colors.h"
#include "widgets/palette.h"

#include <optional>

namespace vantorel::widgets {

namespace {

// An empty field leaves that property out of the hover style. Callers use designated initialisers,
// which must follow the order of declaration here.
struct HoverLook {
  std::optional<ui::Hsla> background = std::nullopt;
  std::optional<ui::Hsla> border_color = std::nullopt;
  std::optional<ui::Hsla> text_color = std::nullopt;
};

ui::Element with_hover(ui::Element element, const HoverLook& look) {
  ui::StyleRefinement hover;
  // The colour has to be wrapped in a fill, so an empty optional must be tested before it is
  // dereferenced; the two below are copied as optionals, empty or not.
  if (look.background) hover.background = ui::Fill::solid(*look.background);
  hover.border_color = look.border_color;
  hover.text_color = look.text_color;
  return std::move(element).hover_refinement(std::move(hover));
}

}  // namespace

ui::Element menu_item_hover(ui::Element element) {
  return with_hover(std::move(element), {.background = hex_color(HAIRLINE)});
}

ui::Element row_hover(ui::Element element) {
  return with_hover(std::move(element), {.background = hex_color(FILL_SUBTLE)});
}

ui::Element preview_slot_hover(ui::Element element, std::uint32_t rgb) {
  return with_hover(std::move(element),
                    {.background = hex_color(rgb).opacity(0.1f), .border_color = hex_color(rgb)});
}

ui::Element chooser_hover(ui::Element element) {
  return with_hover(std::move(element),
                    {.background = hex_color(SURFACE), .border_color = hex_color(INK)});
}

ui::Element danger_item_hover(ui::Element element) {
  return with_hover(std::move(element), {.background = hex_color(SHADOW).opacity(0.05f)});
}

ui::Element dropdown_hover(ui::Element element) {
  return with_hover(std::move(element), {.border_color = hex_color(TEXT_MUTED)});
}

ui::Element window_row_hover(ui::Element element) {
  return with_hover(std::move(element), {.background = hex_color(SURFACE)});
}

ui::Element panel_button_hover(ui::Element element) {
  return with_hover(std::move(element), {.background = hex_color(SURFACE).opacity(0.08f),
                                         .text_color = hex_color(PANEL_HOVER_TEXT)});
}

ui::Element panel_icon_hover(ui::Element element) {
  return with_hover(std::move(element), {.background = hex_color(SURFACE).opacity(0.1f)});
}

}  // namespace vantorel::widgets
