/*
 * Lays partial styles over one another and over a complete style, and builds and tests fills. Both
 * overlays rest on one rule: a set optional overwrites the target, an unset one leaves it alone,
 * so the later overlay wins. refine merges one refinement into another and keeps the result
 * partial; apply_to writes the set fields into a Style. Both list the fields by hand, so a new
 * property has to be added to each list, or it is dropped without a compile error.
 */
#include "ui/style.h"

namespace vantorel::ui {

bool Fill::visible() const {
  // A gradient is judged by its stops alone: one running from alpha 0 to alpha 0.5 is visible
  // although `color`, copied from its first stop, has alpha 0. A gradient without stops is not
  // visible.
  if (!gradient) return color.a > 0;
  for (const auto& s : stops)
    if (s.color.a > 0) return true;
  return false;
}

Fill linear_gradient(float angle_degrees, GradientStop from, GradientStop to) {
  Fill f;
  f.gradient = true;
  f.angle = angle_degrees;
  // Stops keep the order and positions given; nothing is sorted or clamped here.
  f.stops = {from, to};
  f.color = from.color;
  return f;
}

namespace {
template <class T>
void take(T& dst, const std::optional<T>& src) {
  if (src) dst = *src;
}
// Keeps the target optional, where take unwraps the value into a plain field.
template <class T>
void over(std::optional<T>& dst, const std::optional<T>& src) {
  if (src) dst = src;
}
template <class T>
void take_edges(Edges<T>& dst, const Edges<std::optional<T>>& src) {
  take(dst.top, src.top);
  take(dst.right, src.right);
  take(dst.bottom, src.bottom);
  take(dst.left, src.left);
}
template <class T>
void over_edges(Edges<std::optional<T>>& dst, const Edges<std::optional<T>>& src) {
  over(dst.top, src.top);
  over(dst.right, src.right);
  over(dst.bottom, src.bottom);
  over(dst.left, src.left);
}
}  // namespace

void StyleRefinement::apply_to(Style& st) const {
  take(st.direction, direction);
  take(st.wrap, wrap);
  take(st.gap_x, gap_x);
  take(st.gap_y, gap_y);
  take(st.grow, grow);
  take(st.shrink, shrink);
  take(st.basis, basis);
  take(st.width, width);
  take(st.height, height);
  take(st.min_width, min_width);
  take(st.min_height, min_height);
  take(st.max_width, max_width);
  take(st.max_height, max_height);
  take_edges(st.padding, padding);
  take_edges(st.margin, margin);
  take_edges(st.inset, inset);
  take(st.align_items, align_items);
  // take cannot deduce T when the target is itself optional, hence the plain test. An overlay can
  // set align_self but not return it to unset; the same goes for cursor below.
  if (align_self) st.align_self = align_self;
  take(st.align_content, align_content);
  take(st.justify, justify);
  take(st.position, position);
  take(st.overflow_x, overflow_x);
  take(st.overflow_y, overflow_y);
  take(st.background, background);
  take_edges(st.border_widths, border_widths);
  take(st.border_color, border_color);
  take(st.border_style, border_style);
  take(st.radii.top_left, radii.top_left);
  take(st.radii.top_right, radii.top_right);
  take(st.radii.bottom_right, radii.bottom_right);
  take(st.radii.bottom_left, radii.bottom_left);
  // The list is replaced whole, not appended to: a set but empty list removes the shadows.
  take(st.shadows, shadows);
  take(st.opacity, opacity);
  if (cursor) st.cursor = cursor;
  // Text fields left unset keep whatever st.text held before the call.
  take(st.text.color, text_color);
  take(st.text.font_size, font_size);
  take(st.text.font_weight, font_weight);
  take(st.text.font_family, font_family);
  take(st.text.line_height, line_height);
  take(st.text.align, text_align);
  take(st.text.white_space, white_space);
  take(st.text.ligatures, ligatures);
  take(st.text.italic, italic);
}

// Merging `o` here and then applying the result gives the same Style as applying this refinement
// first and `o` second.
void StyleRefinement::refine(const StyleRefinement& o) {
  over(direction, o.direction);
  over(wrap, o.wrap);
  over(gap_x, o.gap_x);
  over(gap_y, o.gap_y);
  over(grow, o.grow);
  over(shrink, o.shrink);
  over(basis, o.basis);
  over(width, o.width);
  over(height, o.height);
  over(min_width, o.min_width);
  over(min_height, o.min_height);
  over(max_width, o.max_width);
  over(max_height, o.max_height);
  over_edges(padding, o.padding);
  over_edges(margin, o.margin);
  over_edges(inset, o.inset);
  over(align_items, o.align_items);
  over(align_self, o.align_self);
  over(align_content, o.align_content);
  over(justify, o.justify);
  over(position, o.position);
  over(overflow_x, o.overflow_x);
  over(overflow_y, o.overflow_y);
  over(background, o.background);
  over_edges(border_widths, o.border_widths);
  over(border_color, o.border_color);
  over(border_style, o.border_style);
  over(radii.top_left, o.radii.top_left);
  over(radii.top_right, o.radii.top_right);
  over(radii.bottom_right, o.radii.bottom_right);
  over(radii.bottom_left, o.radii.bottom_left);
  over(shadows, o.shadows);
  over(opacity, o.opacity);
  over(cursor, o.cursor);
  over(text_color, o.text_color);
  over(font_size, o.font_size);
  over(font_weight, o.font_weight);
  over(font_family, o.font_family);
  over(line_height, o.line_height);
  over(text_align, o.text_align);
  over(white_space, o.white_space);
  over(ligatures, o.ligatures);
  over(italic, o.italic);
}

}  // namespace vantorel::ui
