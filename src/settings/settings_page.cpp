/*
 * Builds the scrolling settings page from the controller's preferences: groups of sliders,
 * switches, two-way choices and hotkey hints, then a row leading to the preview page and a footer.
 * The small row builders pair a title with a control, and the interactive ones call the controller
 * in their handlers, so the page itself stores nothing. Slider drags are followed by the page root
 * rather than by the rows. The scroll container and the scrollbar drawn over it share
 * c.settings_scroll.
 */
#include "settings/settings_page.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "control/api_client.h"
#include "settings/settings_texts.h"
#include "settings/slider.h"
#include "ui/paint.h"
#include "widgets/colors.h"
#include "widgets/containers.h"
#include "widgets/key_caps.h"
#include "widgets/labels.h"
#include "widgets/palette.h"
#include "widgets/segmented_control.h"
#include "widgets/toggle_switch.h"

namespace vantorel::settings {

namespace {

using console::Console;
using Cx = ui::Context<Console>;

// The id selects the slider's spec through slider_spec, so it must be one that slider_spec knows.
ui::Element slider_row(Console& c, std::string_view id, std::string title,
                       std::optional<std::string> caption, Cx& cx) {
  return widgets::setting_row(std::move(title), std::move(caption),
                              slider_for(c, slider_spec(id), cx));
}

// Only the switch takes the click, not the row around it.
template <class Toggle>
ui::Element switch_row(std::string id, std::string title, bool on, Cx& cx, Toggle toggle) {
  return widgets::setting_row(
      std::move(title), std::nullopt,
      widgets::toggle_switch(std::move(id), on)
          .on_click(cx.listener([toggle](Console& c, const ui::ClickEvent&, ui::EventContext&,
                                         Cx& ccx) { (c.*toggle)(ccx); })));
}

// Shows the key caps and nothing more: no handler is attached, and a change to the letter here
// changes the hint alone. The views in keys point to string literals or to the caller's text, so
// nothing is copied.
ui::Element hotkey_row(std::string title, std::string_view key) {
  const std::array<std::string_view, 3> keys{"Ctrl", "Alt", key};
  return widgets::setting_row(
      std::move(title), std::nullopt,
      ui::div().flex_row().items_center().gap(4).children(widgets::key_caps(keys)));
}

// Unlike in a switch row, the click handler sits on the whole row, which also has the focus ring.
ui::Element preview_row(const widgets::FocusRingFlag& ring, Cx& cx) {
  return widgets::focus_ring(
      ring,
      widgets::setting_row(texts::kOpenPreview, std::nullopt, widgets::nav_row("", true))
          .id("open-preview")
          .cursor_pointer()
          .on_click(cx.listener([](Console& c, const ui::ClickEvent&, ui::EventContext&, Cx& ccx) {
            c.show_preview_page(ccx);
          })),
      10);
}

// A thin thumb over the right edge of the scroll container. It reads the scroll state when it
// paints, after this frame's layout, so it follows the wheel without a new render.
ui::Element overlay_scrollbar(const ui::ScrollHandle& handle) {
  return ui::canvas(nullptr,
                    [state = handle.state](ui::PaintContext& p, const ui::Bounds& b) {
                      const float view = state->viewport.size.height;
                      const float max = state->max_offset_y;
                      // With half a pixel or less to scroll, no thumb is drawn. This also keeps
                      // the divisions below away from zero.
                      if (max <= 0.5f || view <= 0) return;
                      const float track = b.size.height - 4;
                      // The thumb takes the share of the track that the view takes of the content,
                      // whose height is view + max. A view of 400 with max 400 and a bar 400 high
                      // gives a track of 396 and a thumb of 198. The minimum of 24 keeps it
                      // visible on very long content.
                      const float thumb = std::max(24.0f, track * view / (view + max));
                      // Clamped so that an offset beyond either end cannot push the thumb off its
                      // track.
                      const float at = std::clamp(state->offset_y / max, 0.0f, 1.0f);
                      // The thumb travels track - thumb, not the full track, so at the end of the
                      // content it stops 2 pixels above the bottom, matching the 2 pixels left at
                      // the top.
                      p.fill_rounded_rect(ui::Bounds{{b.left(), b.top() + 2 + at * (track - thumb)},
                                                     {b.size.width, thumb}},
                                          b.size.width / 2,
                                          widgets::hex_color(widgets::SHADOW).opacity(0.22f));
                    })
      .absolute()
      .top(0)
      .bottom(0)
      .right(2)
      .w(6);
}

}  // namespace

std::string footer_text() {
  // Begins with a std::string so that each + that follows joins strings.
  return std::string(texts::kFooterProduct) + " " + texts::kFooterPlatform + " " +
         std::string(control::app_version());
}

// Offers a yes/no preference as two named segments: value true selects the collapse option, false
// the corner option. Picking a segment passes its bool on as the new setting.
ui::Element no_room_row(std::string id, std::string title, bool value, Cx& cx) {
  std::vector<widgets::SegmentOption<bool>> options{{texts::kUseCorner, false, !value},
                                                    {texts::kCollapse, true, value}};
  // The handler keeps its own copy of the id, by which set_no_room_mode tells the side panel's row
  // from the edge panel's. A new id here therefore needs support there.
  const std::string row = id;
  return widgets::setting_row(
      std::move(title), std::nullopt,
      ui::div().w(200).flex_none().child(widgets::segmented_control(
          id, std::move(options), 0, nullptr, cx, [row](Console& c, const bool& collapse, Cx& ccx) {
            c.set_no_room_mode(row, collapse, ccx);
          })));
}

ui::Element render_settings_page(Console& c, ui::Window&, Cx& cx,
                                 const widgets::FocusRingFlag& ring) {
  using namespace widgets;
  // Read while rendering, for the current values; the handlers change preferences through the
  // controller and do not keep this reference.
  const prefs::Prefs& p = c.prefs;

  std::vector<ui::Element> side;
  side.push_back(slider_row(c, "side-w", texts::kPanelWidth, std::nullopt, cx));
  // The side and edge panels each have their own preference for lack of room, so the row's id and
  // the value passed with it must belong to the same panel.
  side.push_back(no_room_row("side-room", texts::kSideNoRoom, p.collapse_when_no_room, cx));

  std::vector<ui::Element> edge;
  edge.push_back(slider_row(c, "edge-h", texts::kPanelHeight, std::nullopt, cx));
  edge.push_back(no_room_row("edge-room", texts::kEdgeNoRoom, p.edge_collapse_when_no_room, cx));

  std::vector<ui::Element> corner;
  corner.push_back(
      slider_row(c, "corner-scale", texts::kCornerSize, texts::kCornerSizeCaption, cx));
  corner.push_back(
      slider_row(c, "corner-lanes", texts::kLanesWidth, texts::kLanesWidthCaption, cx));
  corner.push_back(slider_row(c, "opacity", texts::kOpacity, std::nullopt, cx));
  // The switch shows the value read now and the handler toggles the controller's own, so the two
  // agree as long as the page is rendered again after a change.
  corner.push_back(
      switch_row("fade", texts::kFadeOnHover, p.fade_on_hover, cx, &Console::toggle_fade_on_hover));
  corner.push_back(switch_row("rack-only", texts::kRackOnly, p.corner_rack_only, cx,
                              &Console::toggle_rack_only));

  std::vector<ui::Element> shared;
  shared.push_back(switch_row("hide-finished", texts::kHideFinished, p.hide_finished, cx,
                              &Console::toggle_hide_finished));

  std::vector<ui::Element> hotkeys;
  hotkeys.push_back(hotkey_row(texts::kHotkeyPanel, "H"));
  hotkeys.push_back(hotkey_row(texts::kHotkeyReset, "R"));
  hotkeys.push_back(hotkey_row(texts::kHotkeyRackOnly, "M"));

  std::vector<ui::Element> preview;
  preview.push_back(preview_row(ring, cx));

  // The groups are moved in, which leaves the vectors above spent. flex_none keeps the content at
  // its natural height inside the scroll container; if it could shrink to fit, there would be less
  // or nothing to scroll.
  ui::Element content =
      ui::div()
          .w_full()
          .flex_none()
          .flex_col()
          .gap(16)
          .pt(4)
          .px(20)
          .pb(20)
          .child(settings_group(texts::kSideGroup, std::nullopt, std::move(side)))
          .child(settings_group(texts::kEdgeGroup, std::nullopt, std::move(edge)))
          .child(settings_group(texts::kCornerGroup, std::nullopt, std::move(corner)))
          .child(settings_group(texts::kEdgeAndCornerGroup, std::nullopt, std::move(shared)))
          .child(settings_group(texts::kHotkeyGroup, texts::kHotkeyCaption, std::move(hotkeys)))
          .child(settings_group(std::nullopt, std::nullopt, std::move(preview)))
          .child(ui::div()
                     .id("settings-footer")
                     .w_full()
                     .flex_row()
                     .justify_center()
                     .text_center()
                     .font_family(std::string(FONT_FAMILY_DIGITS))
                     .text_size(FONT_SIZE_CAPTION)
                     .text_color(hex_color(TEXT_MUTED))
                     .child(footer_text()));

  // Being relative, the root is what the absolutely placed scrollbar is measured against. The
  // scrollbar is a sibling of the scroll container, not its child, so it stays in place while the
  // content moves, and as the later child it is painted on top.
  return ui::div()
      .id("settings-page")
      .size_full()
      .relative()
      // A drag goes on wherever the pointer moves over the page, and any left release in the
      // window ends it (the press's implicit grab brings releases outside the page here too).
      .on_mouse_move(
          cx.listener([](Console& con, const ui::MouseMoveEvent& e, ui::EventContext&, Cx& ccx) {
            // Moves without a drag are ignored here, whereas the release handlers below call
            // end_slider_drag without asking, so that method must accept a release when no drag is
            // going on.
            if (con.slider_drag) con.continue_slider_drag(e.position, ccx);
          }))
      .on_mouse_up(ui::MouseButton::left,
                   cx.listener([](Console& con, const ui::MouseUpEvent&, ui::EventContext&,
                                  Cx& ccx) { con.end_slider_drag(ccx); }))
      .on_mouse_up_out(ui::MouseButton::left,
                       cx.listener([](Console& con, const ui::MouseUpEvent&, ui::EventContext&,
                                      Cx& ccx) { con.end_slider_drag(ccx); }))
      .child(ui::div()
                 .id("settings-scroll")
                 .size_full()
                 .flex_col()
                 .overflow_y_scroll()
                 .track_scroll(c.settings_scroll)
                 .child(std::move(content)))
      .child(overlay_scrollbar(c.settings_scroll));
}

}  // namespace vantorel::settings
