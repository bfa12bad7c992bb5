#include "widgets/focus_navigation.h"

#include "ui/window.h"
#include "widgets/colors.h"
#include "widgets/palette.h"

#include <optional>

namespace vantorel::widgets {

namespace {

void set_ring(const FocusRingFlag& ring, bool shown, ui::Window& window) {
  if (!ring || *ring == shown) return;
  *ring = shown;
  // Rings are decided at render time, so the window renders again even where no focus moves.
  window.refresh();
}

// Where the element's own padding is in pixels and wide enough, the ring's wider border takes its
// room from the padding. Elsewhere, on an axis where the element sizes itself to its content, a
// negative margin lets the box grow outwards around the same content without taking more room.
// Either way neither the content nor the neighbours move. An element whose size comes from its
// parent (fixed sizes, flex growth) keeps its box; its centred content stays in place.
void make_room_for_ring(const ui::StyleRefinement& own, ui::StyleRefinement& focus) {
  const bool flexes = own.grow.value_or(0) > 0 || own.basis.has_value();
  auto side = [&](const std::optional<ui::Length>& padding, const std::optional<float>& border,
                  const std::optional<ui::Length>& margin, bool sized,
                  std::optional<ui::Length>& focus_padding,
                  std::optional<ui::Length>& focus_margin) {
    const float grow_by = FOCUS_RING_WIDTH - border.value_or(0);
    if (grow_by == 0) return;
    if (padding && padding->kind == ui::Length::Kind::px && padding->value - grow_by >= 0) {
      focus_padding = ui::px(padding->value - grow_by);
      return;
    }
    if (sized || flexes) return;
    if (!margin) {
      focus_margin = ui::px(-grow_by);
    } else if (margin->kind == ui::Length::Kind::px) {
      focus_margin = ui::px(margin->value - grow_by);
    }
  };
  const bool sized_x = own.width.has_value(), sized_y = own.height.has_value();
  side(own.padding.top, own.border_widths.top, own.margin.top, sized_y, focus.padding.top,
       focus.margin.top);
  side(own.padding.bottom, own.border_widths.bottom, own.margin.bottom, sized_y,
       focus.padding.bottom, focus.margin.bottom);
  side(own.padding.left, own.border_widths.left, own.margin.left, sized_x, focus.padding.left,
       focus.margin.left);
  side(own.padding.right, own.border_widths.right, own.margin.right, sized_x, focus.padding.right,
       focus.margin.right);
}

}  // namespace

void bind_focus_keys(ui::App& app) {
  (void)app.register_action<FocusNext>();
  (void)app.register_action<FocusPrevious>();
  (void)app.bind_keys({{"tab", FocusNext{}}, {"shift-tab", FocusPrevious{}}});
}

void move_focus(const FocusRingFlag& ring, bool backwards, ui::Window& window) {
  set_ring(ring, true, window);
  if (backwards)
    window.focus_previous();
  else
    window.focus_next();
}

ui::Element with_focus_navigation(const FocusRingFlag& ring, ui::Element root) {
  auto handler = [ring](bool backwards) {
    return [ring, backwards](const auto&, ui::EventContext& ecx) {
      move_focus(ring, backwards, ecx.window);
      ecx.stop_propagation();
    };
  };
  return hide_focus_ring_on_mouse_down(
      ring,
      std::move(root).on_action<FocusNext>(handler(false)).on_action<FocusPrevious>(handler(true)));
}

ui::Element hide_focus_ring_on_mouse_down(const FocusRingFlag& ring, ui::Element element) {
  return std::move(element).capture_any_mouse_down(
      [ring](const ui::MouseDownEvent&, ui::EventContext& ecx) {
        set_ring(ring, false, ecx.window);
      });
}

ui::Element focus_ring(const FocusRingFlag& ring, ui::Element element, int tab_index) {
  element = std::move(element).tab_index(tab_index).tab_stop(true);
  if (!ring || !*ring) return element;
  ui::StyleRefinement focus;
  focus.border_widths = {FOCUS_RING_WIDTH, FOCUS_RING_WIDTH, FOCUS_RING_WIDTH, FOCUS_RING_WIDTH};
  focus.border_color = hex_color(ACCENT);
  make_room_for_ring(element.node().style, focus);
  element.node().focus_style = std::move(focus);
  return element;
}

}  // namespace vantorel::widgets
