/*
 * Turns the stored panel style and place into a slot number, a caption and two segmented controls,
 * and draws the six clickable slots of the table plate. Slots 0 and 1 belong to Side, 2 and 3 to
 * Edge, 4 and 5 to Corner; the rectangle table, current_place_slot and the slot clicks share this
 * numbering. No choice is stored here: clicks go to the console, and the next render reads its
 * preferences again.
 */
#include "console_view/table_section_placement.h"

#include <array>

#include "console_view/table_section_state.h"
#include "widgets/animations.h"
#include "widgets/colors.h"
#include "widgets/hover_styles.h"
#include "widgets/labels.h"
#include "widgets/palette.h"
#include "widgets/panel_preview.h"
#include "widgets/segmented_control.h"

namespace vantorel::console_view {

namespace {

using console::Console;
using prefs::PanelPlace;
using prefs::PanelStyle;

// The dark fill of the current slot and what its outline blends into.
constexpr std::uint32_t kSlotFill = 0x17191E;
constexpr std::uint32_t kOnDark = 0xFFFFFF;
const widgets::AnimationSpec kSlotFade{widgets::ease_standard, 140, 0};

struct SlotRect {
  const char* id;
  float left, top, width, height;
  // Rounded corners: top left, top right, bottom right, bottom left.
  float tl, tr, br, bl;
};

// The index is the slot number, so the order must match current_place_slot. The first four touch
// the table card's edges: the right one starts at 50 + 304 = 354, the bottom one at 38 + 190 =
// 228. They are rounded just on the side away from the card. The last two lie inside it, ending at
// 216 + 132 = 348, 6 px short of its right edge. The ids also key the fades and so must differ.
constexpr std::array<SlotRect, kPlaceSlots> kSlots = {{
    {"zone:left", 10, 38, 40, 190, 6, 0, 0, 6},
    {"zone:right", 354, 38, 40, 190, 0, 6, 6, 0},
    {"zone:top", 50, 12, 304, 26, 6, 6, 0, 0},
    {"zone:bottom", 50, 228, 304, 26, 0, 0, 6, 6},
    {"zone:top-right", 216, 54, 132, 20, 4, 4, 4, 4},
    {"zone:bottom-right", 216, 178, 132, 20, 4, 4, 4, 4},
}};

// Corner offers no automatic choice, so Auto is read as Second, the bottom right. Otherwise
// neither of the two options would be marked.
PanelPlace corner_place_of(const prefs::Prefs& p) {
  return p.corner_place == PanelPlace::Auto ? PanelPlace::Second : p.corner_place;
}

// First and Second change meaning with the style: right and left for Side, top and bottom for
// Edge, top right and bottom right for Corner. Each style has its own stored place, so the marked
// option comes from the field of the current style.
std::vector<widgets::SegmentOption<PanelPlace>> place_options(const prefs::Prefs& p) {
  switch (p.style) {
    case PanelStyle::Side:
      return {{"自动", PanelPlace::Auto, p.side_place == PanelPlace::Auto},
              {"靠右", PanelPlace::First, p.side_place == PanelPlace::First},
              {"靠左", PanelPlace::Second, p.side_place == PanelPlace::Second}};
    case PanelStyle::Edge:
      return {{"自动", PanelPlace::Auto, p.edge_place == PanelPlace::Auto},
              {"上方", PanelPlace::First, p.edge_place == PanelPlace::First},
              {"下方", PanelPlace::Second, p.edge_place == PanelPlace::Second}};
    case PanelStyle::Corner:
      break;
  }
  const PanelPlace corner = corner_place_of(p);
  return {{"右下", PanelPlace::Second, corner == PanelPlace::Second},
          {"右上", PanelPlace::First, corner == PanelPlace::First}};
}

std::string when_no_room(bool collapse) { return collapse ? "收起为竖条" : "改用角落悬浮"; }

}  // namespace

// Auto is shown at the place the caption says is tried first: Side with Auto gives slot 1 on the
// right, Edge with Auto slot 2 at the top. Corner with Auto gives slot 5, in line with
// corner_place_of.
int current_place_slot(const prefs::Prefs& p) {
  switch (p.style) {
    case PanelStyle::Side:
      return p.side_place == PanelPlace::Second ? 0 : 1;
    case PanelStyle::Edge:
      return p.edge_place == PanelPlace::Second ? 3 : 2;
    case PanelStyle::Corner:
      break;
  }
  return p.corner_place == PanelPlace::First ? 4 : 5;
}

// Describes the current choice in one sentence. For Auto it also spells out the order of attempts
// and what happens when neither side has room, which Side and Edge each take from their own flag.
std::string placement_caption(const prefs::Prefs& p) {
  switch (p.style) {
    case PanelStyle::Corner:
      break;
    case PanelStyle::Edge:
      if (p.edge_place == PanelPlace::Auto)
        return "自动：先贴上方，放不下换下方，再放不下" +
               when_no_room(p.edge_collapse_when_no_room) + "。";
      return "贴在牌桌窗口外侧，与牌桌等宽，跟着牌桌移动。";
    case PanelStyle::Side:
      if (p.side_place == PanelPlace::Auto)
        return "自动：先贴右侧，放不下换左侧，再放不下" + when_no_room(p.collapse_when_no_room) +
               "。";
      return "贴在牌桌窗口外侧，与牌桌等高，跟着牌桌移动。";
  }
  // The explicit std::string is needed because two string literals cannot be joined with +.
  return std::string("浮在牌桌画面上，点击会穿透到游戏；按住 ") + "Ctrl" + " 可以拖动。";
}

// Draws one slot and makes it clickable. `slot` must be 0 to 5, as at() throws for anything else.
// `on_dark` changes just the outline and hover colours, for a slot lying on the live picture.
ui::Element render_place_slot(Console&, int slot, bool current, bool on_dark,
                              ui::Context<Console>& cx) {
  const SlotRect& r = kSlots.at(static_cast<std::size_t>(slot));
  // One value from 0 to 1 drives the fill, the outline and the preview together. When the choice
  // moves, the old slot runs towards 0 while the new one runs towards 1, each under its own id.
  const float m = widgets::animate_to(r.id, std::nullopt, current ? 1.f : 0.f, kSlotFade);
  const ui::Hsla fill = widgets::hex_color(kSlotFill);
  const ui::Hsla base = widgets::hex_color(on_dark ? kOnDark : widgets::TEXT_MUTED).opacity(0.8f);
  ui::Element e = ui::div()
                      .id(r.id)
                      .absolute()
                      .left(r.left)
                      .top(r.top)
                      .w(r.width)
                      .h(r.height)
                      .overflow_hidden()
                      .border_1()
                      .rounded_tl(r.tl)
                      .rounded_tr(r.tr)
                      .rounded_br(r.br)
                      .rounded_bl(r.bl)
                      .border_color(widgets::mix_color(base, fill, m))
                      .bg(fill.opacity(m));
  // Just the other slots look like something to pick. The current one keeps its click handler
  // below, so clicking it sends the same slot again.
  if (!current) {
    e = widgets::preview_slot_hover(std::move(e).border_dashed().cursor_pointer(),
                                    on_dark ? kOnDark : widgets::INK);
  }
  // Tests the fade and not `current`, so the preview of the slot just left stays until it has
  // faded out. Near 0 it would be invisible and is not built.
  if (m > 0.01f)
    e = std::move(e).child(
        widgets::panel_style_preview(static_cast<std::uint8_t>(slot)).opacity(m));
  return std::move(e).on_click(
      cx.listener([slot](Console& c, const ui::ClickEvent&, ui::EventContext&,
                         ui::Context<Console>& ccx) { c.place_from_preview(slot, ccx); }));
}

// Returns three rows from top to bottom: the heading, the two segmented controls and the caption.
// The caller appends them to its column in this order.
std::vector<ui::Element> render_placement_controls(Console& console, ui::Context<Console>& cx) {
  const prefs::Prefs& p = console.prefs;
  // Under an open overlay the controls make no tab stops.
  const widgets::FocusRingFlag ring =
      table_section::overlay_open(console) ? widgets::FocusRingFlag{} : console.focus_visible;
  std::vector<widgets::SegmentOption<PanelStyle>> styles = {
      {"侧边", PanelStyle::Side, p.style == PanelStyle::Side},
      {"上下", PanelStyle::Edge, p.style == PanelStyle::Edge},
      {"角落", PanelStyle::Corner, p.style == PanelStyle::Corner}};

  std::vector<ui::Element> out;
  out.push_back(ui::div()
                    .h(20)
                    .mt(14)
                    .mb(8)
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .child(widgets::section_title("记牌面板"))
                    .child(ui::div()
                               .text_size(widgets::FONT_SIZE_CAPTION)
                               .text_color(widgets::hex_color(widgets::TEXT_SECONDARY))
                               .child("也可以直接点上图里的位置")));
  // The second control's options depend on the style, so choosing another style in the first one
  // changes them on the next render.
  out.push_back(ui::div()
                    .flex_row()
                    .gap(10)
                    .child(ui::div().flex_1().child(widgets::segmented_control(
                        "panel-style", std::move(styles), 52, ring, cx,
                        [](Console& c, const PanelStyle& style, ui::Context<Console>& ccx) {
                          c.set_panel_style(style, ccx);
                        })))
                    .child(ui::div().flex_1().child(widgets::segmented_control(
                        "place", place_options(p), 56, ring, cx,
                        [](Console& c, const PanelPlace& place, ui::Context<Console>& ccx) {
                          // Just the place is handed over; whether First means right, top or top
                          // right depends on the current style.
                          c.set_panel_place(place, ccx);
                        }))));
  // The minimum height reserves room for a line of text, so the row does not shrink below it.
  out.push_back(ui::div()
                    .id("placement-caption")
                    .mt(8)
                    .min_h(18)
                    .text_size(widgets::FONT_SIZE_CAPTION)
                    .text_color(widgets::hex_color(widgets::TEXT_SECONDARY))
                    .child(placement_caption(p)));
  return out;
}

}  // namespace vantorel::console_view
