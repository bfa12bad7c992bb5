/*
 * Brings the window's frame up to date, then walks the tree depth first and writes one line per
 * node, indented by two spaces per level. The helpers append to one shared stream in a fixed order
 * and mostly leave out default values, which keeps the lines short. Text styles are compared with
 * the parent's on the way down, so an inherited font appears only where it changes. Any change to
 * a label, to the order or to the number format alters the text that golden files are compared
 * with.
 */
#pragma once

// A fuller dump of a laid-out element tree than the window's own: besides boxes, colours and
// texts it shows borders, corner radii, clipping, cursors, fonts that differ from the parent's,
// ligatures, line heights and positioning, so that golden files of the overlay views catch a
// wrong radius or font as well as a wrong size. For tests only.

#include <cstdio>
#include <sstream>
#include <string>

#include "ui/window.h"

namespace vantorel::board::testing {

namespace detail {

inline std::string num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // Zeros are stripped only as far as the point, so 100 goes from "100.00" to "100." and then to
  // "100", keeping its own zeros.
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 is printed as "-0.00" and stripped to "-0"; without this step
  // it would differ from a plain zero.
  if (s == "-0") s = "0";
  return s;
}

// Twelve bytes hold "#", eight hex digits and the terminator. The result is an owned string, so it
// outlives `buf`.
inline std::string hex(const ui::Hsla& c) {
  char buf[12];
  return ui::format_hex(c, buf);
}

// The switch has no default, so a compiler can warn when a new cursor style is not handled; such a
// value prints as "?".
inline const char* cursor_name(ui::CursorStyle c) {
  switch (c) {
    case ui::CursorStyle::arrow:
      return "arrow";
    case ui::CursorStyle::pointing_hand:
      return "pointer";
    case ui::CursorStyle::closed_hand:
      return "grabbing";
    case ui::CursorStyle::open_hand:
      return "grab";
    case ui::CursorStyle::ibeam:
      return "text";
    case ui::CursorStyle::resize_left_right:
      return "ew-resize";
    case ui::CursorStyle::resize_up_down:
      return "ns-resize";
  }
  return "?";
}

// Writes nothing when all widths are zero, even if a colour is set. Equal widths shrink to one
// number; otherwise the order is top, right, bottom, left, so a lone bottom line of 1 px starts "
// border=0,0,1,0/".
inline void dump_borders(const ui::Style& s, std::ostringstream& out) {
  const auto& b = s.border_widths;
  if (b.top == 0 && b.right == 0 && b.bottom == 0 && b.left == 0) return;
  out << " border=";
  if (b.top == b.right && b.top == b.bottom && b.top == b.left) {
    out << num(b.top);
  } else {
    out << num(b.top) << "," << num(b.right) << "," << num(b.bottom) << "," << num(b.left);
  }
  out << "/" << hex(s.border_color);
}

// Corners run clockwise from the top left, shortened to one number when all four are equal.
inline void dump_radii(const ui::Style& s, std::ostringstream& out) {
  const auto& r = s.radii;
  if (r.top_left == 0 && r.top_right == 0 && r.bottom_right == 0 && r.bottom_left == 0) return;
  out << " r=";
  if (r.top_left == r.top_right && r.top_left == r.bottom_right && r.top_left == r.bottom_left) {
    out << num(r.top_left);
  } else {
    out << num(r.top_left) << "," << num(r.top_right) << "," << num(r.bottom_right) << ","
        << num(r.bottom_left);
  }
}

inline void dump_background(const ui::Style& s, std::ostringstream& out) {
  const ui::Fill& f = s.background;
  // The gradient is tested first, because with one set the plain colour is not what should be
  // printed. Each stop is written as colour@position after the angle.
  if (f.gradient) {
    out << " bg=gradient(" << num(f.angle);
    for (const auto& stop : f.stops) out << " " << hex(stop.color) << "@" << num(stop.position);
    out << ")";
  } else if (f.visible()) {
    out << " bg=" << hex(f.color);
  }
}

// A null `parent` marks the root, where the font and the ligature setting are written in full to
// give the nodes below a known start.
inline void dump_text_style(const ui::TextStyle& t, const ui::TextStyle* parent,
                            std::ostringstream& out) {
  if (!parent || t.font_family != parent->font_family) out << " font=\"" << t.font_family << "\"";
  if (!parent || t.ligatures != parent->ligatures) out << (t.ligatures ? " liga" : " no-liga");
  // The root's line height is not written; below it only a change shows, as a factor such as
  // "lh=1x" or as pixels such as "lh=20px".
  if (parent && !(t.line_height == parent->line_height)) {
    out << " lh=" << num(t.line_height.value) << (t.line_height.relative ? "x" : "px");
  }
}

inline void dump_node(const ui::ElementNode& n, const ui::TextStyle* parent_text, int depth,
                      std::ostringstream& out) {
  // Indexed by the numeric value of `ElementKind`, so the names must follow the enumerators' order
  // and a new kind needs an entry here.
  static const char* kinds[] = {"div", "text", "svg", "img", "canvas", "view"};
  const ui::Style& s = n.frame.style;
  const ui::Bounds& b = n.frame.bounds;
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << kinds[static_cast<int>(n.kind)];
  if (!n.id.empty()) out << " #" << n.id;
  out << " [" << num(b.origin.x) << "," << num(b.origin.y) << " " << num(b.size.width) << "x"
      << num(b.size.height) << "]";
  if (s.position == ui::Position::absolute) out << " absolute";
  dump_background(s, out);
  dump_borders(s, out);
  dump_radii(s, out);
  if (s.overflow_x == ui::Overflow::hidden || s.overflow_y == ui::Overflow::hidden) out << " clip";
  if (s.opacity != 1) out << " opacity=" << num(s.opacity);
  if (s.cursor) out << " cursor=" << cursor_name(*s.cursor);
  // Colour, size and weight are written for text nodes only; one set on a div shows up at the
  // texts that take it over.
  if (n.kind == ui::ElementKind::text) {
    out << " \"" << n.text << "\" color=" << hex(s.text.color) << " size=" << num(s.text.font_size)
        << " weight=" << s.text.font_weight;
  }
  dump_text_style(s.text, parent_text, out);
  // Only the presence of a hover style or a click handler is recorded, not what it does.
  if (n.hover_style) out << " hover";
  if (!n.click.empty()) out << " click";
  if (n.control_area == ui::WindowControlArea::drag) out << " drag";
  out << "\n";
  // The node's own text style becomes the parent style for its children, whether or not it was
  // printed.
  for (const ui::Element& c : n.children) dump_node(c.node(), &s.text, depth + 1, out);
}

}  // namespace detail

// The frame has to be prepared before the root is read, or the bounds could be missing or out of
// date. A window without a root gives an empty string.
inline std::string dump_tree(ui::Window& window) {
  window.prepare_frame();
  std::ostringstream out;
  if (const ui::ElementNode* root = window.root_node()) detail::dump_node(*root, nullptr, 0, out);
  return out.str();
}

}  // namespace vantorel::board::testing
